// The tour's GIF picker against a local HTTPS server of the test's own, trusted only through the client's
// certificate list: no test reaches the internet.
#include "Tours/TourComponents.h"

#include "GifSearch/GifPicker.h"
#include "GifSearch/GifPickerModel.h"
#include "GifSearch/GifThumbnailCache.h"
#include "SelfTest/PreviewWriter.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/StillFiles.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::HttpsTestServer;

class TourGifPicker : public testing::Test {
protected:
    void SetUp() override
    {
        m_hadKey = qEnvironmentVariableIsSet(GifSearch::kKeyVariable);
        m_previousKey = qgetenv(GifSearch::kKeyVariable);
        ASSERT_TRUE(m_server.start());
        // The run's settings file names the service's address and holds no key: the key comes from the
        // environment only.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(GifSearch::kBaseURLSetting, m_server.url("/api/v1/").toString());
        settings.sync();
        GifThumbnailCache::shared().clear();
        m_server.setHandler([this](const HttpsTestServer::Request& request) { return answer(request); });
    }

    void TearDown() override
    {
        GifThumbnailCache::shared().clear();
        if (m_hadKey)
            qputenv(GifSearch::kKeyVariable, m_previousKey);
        else
            qunsetenv(GifSearch::kKeyVariable);
    }

    QString settingsFile() const { return m_folder.filePath(QStringLiteral("Tavrin.conf")); }
    GifServiceConnection connection() const
    {
        return { settingsFile(), QList<QSslCertificate> { m_certificate.certificate } };
    }

    // A trending page of 30 GIFs, and their thumbnails.
    std::optional<HttpsTestServer::Response> answer(const HttpsTestServer::Request& request)
    {
        if (request.path.startsWith("/thumb/"))
            return HttpsTestServer::Response { 200, test::animatedGif({ 40, 20 }, { QColor(230, 80, 40) }),
                "image/gif" };
        if (!request.path.endsWith("/gifs/trending"))
            return HttpsTestServer::Response { 404, "{}" };
        QByteArray items;
        for (int i = 0; i < 30; ++i) {
            const QByteArray id = "g" + QByteArray::number(i);
            if (!items.isEmpty())
                items += ',';
            items += R"({"slug":")" + id + R"(","title":"Title )" + id + R"(","type":"gif","file":{"sm":{"gif":{"url":")"
                + m_server.url("/thumb/" + id + ".gif").toEncoded() + R"("}},"hd":{"gif":{"url":")"
                + m_server.url("/full/" + id + ".gif").toEncoded() + R"(","width":200,"height":100}}}})";
        }
        return HttpsTestServer::Response { 200,
            R"({"result":true,"data":{"data":[)" + items + R"(],"has_next":true}})" };
    }

    QStringList thumbnailsAskedFor() const
    {
        QStringList asked;
        for (const HttpsTestServer::Request& request : m_server.requests())
            if (request.path.startsWith("/thumb/"))
                asked << QString::fromLatin1(request.path);
        return asked;
    }

    QTemporaryDir m_folder;
    test::TestCertificate m_certificate = test::TestCertificate::make(m_folder.path());
    HttpsTestServer m_server { m_certificate };
    bool m_hadKey = false;
    QByteArray m_previousKey;
};

// Of a trending page of 30 the picker shows the first 12, and exactly their 12 thumbnails are fetched, in order,
// before it is drawn; drawing it asks for nothing more.
TEST_F(TourGifPicker, ShowsTheFirstTwelveTrendingWithTheirThumbnails)
{
    qputenv(GifSearch::kKeyVariable, "tour-key");
    const std::unique_ptr<GifPicker> picker(TourComponents::gifPicker(connection()));
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected << QStringLiteral("/thumb/g%1.gif").arg(i);
    EXPECT_EQ(thumbnailsAskedFor(), expected);
    // Shown (never mapped), as the writer shows it.
    picker->setAttribute(Qt::WA_DontShowOnScreen);
    picker->show();
    const std::vector<GifResult>& shown = picker->model()->results();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown.front().id, QStringLiteral("g0"));
    EXPECT_EQ(shown.back().id, QStringLiteral("g11"));
    writePreview(TourComponents::gifPicker(connection()), m_folder.filePath(QStringLiteral("gif-picker.png")));
    EXPECT_EQ(m_server.requests().size(), 14u) << "the thumbnails are asked for again";
}

// Without a key in the environment (the run's settings file holds none) nothing is asked and the picker is empty.
TEST_F(TourGifPicker, WithoutAKeyThePickerIsEmpty)
{
    qunsetenv(GifSearch::kKeyVariable);
    GifPicker* picker = TourComponents::gifPicker(connection());
    EXPECT_TRUE(picker->model()->results().empty());
    writePreview(picker, m_folder.filePath(QStringLiteral("gif-picker.png")));
    EXPECT_EQ(m_server.connectionCount(), 0);
}

} // namespace
} // namespace tavrin
