// The thumbnail cache the picker's cells share, fed by a local HTTPS server of the test's own.
#include "GifSearch/GifThumbnailCache.h"
#include "GifService/FutureEnding.h"
#include "GifService/GifSearch.h"
#include "Support/Error.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/Waiting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

// A thumbnail is decoded frame after frame at its picture's whole size, however small its file: one whose header's
// size times its frames is over the decoding limits fails and is not kept; a plain one is.
TEST(GifThumbnailCache, KeepsOnlyThumbnailsWhoseFramesMayBeDecoded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const TestCertificate certificate = TestCertificate::make(folder.path());
    HttpsTestServer server { certificate };
    ASSERT_TRUE(server.start());
    const struct {
        const char* name;
        QByteArray bytes;
        const char* failure; // none: kept
    } rows[] = {
        { "5600 square, 40 frames (959 bytes)", gifBomb({ 5600, 5600 }, 40),
            "The GIF service sent a picture too large to show." },
        { "5600 square, 300 frames (6.9 KB)", gifBomb({ 5600, 5600 }, 300),
            "The GIF service sent a picture too large to show." },
        { "40 x 20, two frames", animatedGif({ 40, 20 }, { Qt::red, Qt::blue }), nullptr },
    };
    GifThumbnailCache& cache = GifThumbnailCache::shared();
    cache.clear();
    GifSearch client(GifServiceConnection { folder.filePath(QStringLiteral("Tavrin.conf")),
        QList<QSslCertificate> { certificate.certificate } });
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.setHandler(
            [&](const HttpsTestServer::Request&) { return HttpsTestServer::Response { 200, row.bytes, "image/gif" }; });
        const QUrl url = server.url("/thumb/" + QByteArray::number(index++) + ".gif");
        QFuture<QByteArray> fetched = cache.fetch(url, client);
        ASSERT_TRUE(waitTurningEvents([&] { return fetched.isFinished(); }));
        const FutureEnding<QByteArray> ending = endingOf(fetched);
        QString message;
        try {
            if (ending.failure)
                std::rethrow_exception(ending.failure);
        } catch (const Error& error) {
            message = error.message();
        }
        EXPECT_EQ(message, row.failure ? QString::fromUtf8(row.failure) : QString());
        EXPECT_EQ(ending.value.has_value(), row.failure == nullptr);
        EXPECT_EQ(cache.contains(url), row.failure == nullptr);
    }
    cache.clear();
}
