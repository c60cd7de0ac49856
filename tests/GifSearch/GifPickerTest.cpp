// The GIF picker in a plain window on the X server, searching a local HTTPS server of the test's own: no test
// reaches the internet.
#include "GifSearch/GifPicker.h"
#include "GifSearch/GifGrid.h"
#include "GifSearch/UnavailableView.h"
#include "Controls/Icons.h"
#include "Shell/Prompter.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/Watchdog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

using Request = HttpsTestServer::Request;
using Response = HttpsTestServer::Response;

// One entry of a page the test server answers: its id, the file of its full rendition (".gif" or ".webp",
// served under /full/) with the rendition's size. Every entry's preview is /thumb/<id>.gif.
struct Entry {
    QByteArray id;
    QByteArray full;
    int width = 200;
    int height = 100;
};

// Answers every file panel with the file the test names.
class FilePanelAnswer : public Prompter {
public:
    QString path;
    int panels = 0;
    void alert(QWidget*, const Alert&, std::function<void(int)> answer) override { answer(-1); }
    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        ++panels;
        answer(QStringList { path });
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
};

class GifPickerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certificates = std::make_unique<QTemporaryDir>();
        certificate = TestCertificate::make(certificates->path());
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        Icons::install();
    }

    static void TearDownTestSuite()
    {
        certificate.reset();
        certificates.reset();
    }

    void SetUp() override
    {
        if (!kOnTheXServer)
            GTEST_SKIP() << "needs an X server";
        m_hadKey = qEnvironmentVariableIsSet(GifSearch::kKeyVariable);
        m_previousKey = qgetenv(GifSearch::kKeyVariable);
        qunsetenv(GifSearch::kKeyVariable);
        ASSERT_TRUE(server.start());
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(GifSearch::kKeySetting, QStringLiteral("picker-key"));
        settings.setValue(GifSearch::kBaseURLSetting, server.url("/api/v1/").toString());
        settings.sync();
        server.setHandler([this](const Request& request) { return answer(request); });
    }

    void TearDown() override
    {
        window.reset();
        Prompter::install(nullptr);
        if (m_hadKey)
            qputenv(GifSearch::kKeyVariable, m_previousKey);
        else
            qunsetenv(GifSearch::kKeyVariable);
    }

    QString settingsFile() const { return folder.filePath(QStringLiteral("Tavrin.conf")); }

    // The picker in a plain window, shown.
    void open(std::vector<GifResult> initialResults = {})
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        picker = new GifPicker(
            GifServiceConnection { settingsFile(), QList<QSslCertificate> { certificate->certificate } },
            [this](const ImportedImage& image) { inserted.push_back(image); }, std::move(initialResults), window.get());
        column->addWidget(picker);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 20000));
    }

    // The page of entries as the service writes it; stickers carry a WebP rendition beside their hd.gif.
    QByteArray page(const std::vector<Entry>& entries, bool hasNext) const
    {
        QByteArray items;
        for (const Entry& entry : entries) {
            const bool webp = entry.full.endsWith(".webp");
            const QByteArray full = R"({"url":")" + server.url("/full/" + entry.full).toEncoded() + R"(","width":)"
                + QByteArray::number(entry.width) + R"(,"height":)" + QByteArray::number(entry.height) + "}";
            if (!items.isEmpty())
                items += ',';
            items += R"({"slug":")" + entry.id + R"(","title":"Title )" + entry.id + R"(","type":")"
                + (webp ? "sticker" : "gif") + R"(","file":{"sm":{"gif":{"url":")"
                + server.url("/thumb/" + entry.id + ".gif").toEncoded() + R"("}},)"
                + (webp ? R"("md":{"webp":)" + full + R"(},"hd":{"gif":{"url":"https://127.0.0.1:1/x.gif"}})"
                        : R"("hd":{"gif":)" + full + "}")
                + "}}";
        }
        return R"({"result":true,"data":{"data":[)" + items + R"(],"has_next":)" + (hasNext ? "true" : "false") + "}}";
    }

    // The server: thumbnails and renditions from the test's pictures, 404 for the rest of the media, and the
    // API through `api` (none: held until the test answers).
    std::optional<Response> answer(const Request& request)
    {
        if (request.path.startsWith("/thumb/"))
            return Response { 200, animatedGif({ 40, 20 }, { QColor(230, 80, 40), QColor(40, 120, 230) }),
                "image/gif" };
        if (request.path == "/full/missing.gif")
            return Response { 404, "<html><body>Not Found</body></html>", "text/html" };
        if (request.path.startsWith("/full/") && request.path.endsWith(".webp"))
            return Response { 200, webpBytes, "image/webp" };
        if (request.path.startsWith("/full/"))
            return Response { 200, gifBytes, "image/gif" };
        return api ? api(request) : std::nullopt;
    }

    // Waits for the request that matches and returns its index.
    size_t waitForRequest(const std::function<bool(const Request&)>& matches)
    {
        std::optional<size_t> found;
        waitTurningEvents([&] {
            for (size_t i = 0; i < server.requests().size(); ++i) {
                if (matches(server.requests()[i]))
                    found = i;
            }
            return found.has_value();
        });
        EXPECT_TRUE(found) << "the request did not come";
        return found.value_or(0);
    }
    static std::function<bool(const Request&)> endpoint(const char* kindAndEndpoint, int pageNumber = 1)
    {
        return [=](const Request& request) {
            return request.path.endsWith(kindAndEndpoint) && request.item("page") == QByteArray::number(pageNumber);
        };
    }
    int count(const char* kindAndEndpoint) const
    {
        int found = 0;
        for (const Request& request : server.requests())
            found += request.path.endsWith(kindAndEndpoint) ? 1 : 0;
        return found;
    }
    QStringList ids() const
    {
        QStringList listed;
        for (const GifResult& result : picker->model()->results())
            listed.append(result.id);
        return listed;
    }
    void click(int cell) const
    {
        QTest::mouseClick(
            picker->grid(), Qt::LeftButton, {}, GifGrid::cellRect(cell, picker->grid()->width()).center());
    }
    void keep(const char* name) const { keepGrab(window->grab().toImage(), QLatin1String(name)); }

    // The service answers trending GIFs with one GIF, and nothing else.
    void serveOneTrendingGif()
    {
        api = [this](const Request& request) -> std::optional<Response> {
            if (request.path.endsWith("/gifs/trending"))
                return Response { 200, page({ { "g1", "g1.gif" } }, false) };
            return std::nullopt;
        };
    }

    // Whether a label shows the footer's words with all its lines, within the window.
    bool footerShownWhole() const
    {
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        return std::ranges::any_of(labels, [&](QLabel* label) {
            const QRect shown(label->mapTo(window.get(), QPoint(0, 0)), label->size());
            return label->isVisible() && shownText(label) == picker->footerText()
                && label->height() >= label->heightForWidth(label->width()) && window->rect().contains(shown);
        });
    }

    static inline std::unique_ptr<QTemporaryDir> certificates;
    static inline std::optional<TestCertificate> certificate;
    QTemporaryDir folder;
    HttpsTestServer server { *certificate };
    std::function<std::optional<Response>(const Request&)> api;
    std::unique_ptr<QWidget> window;
    GifPicker* picker = nullptr;
    std::vector<ImportedImage> inserted;
    const QByteArray gifBytes = animatedGif({ 40, 20 }, { Qt::red, Qt::green, Qt::blue });
    const QByteArray webpBytes = [] {
        QImage sticker(60, 30, QImage::Format_ARGB32);
        sticker.fill(QColor(20, 160, 90, 128));
        return encodedPicture(sticker, "webp");
    }();

private:
    QByteArray m_previousKey;
    bool m_hadKey = false;
};

} // namespace

// Opening shows the progress indicator, then the trending GIFs with their animated thumbnails; three quick
// letters make one search after the pause, and Return searches at once without a second one.
TEST_F(GifPickerTest, TrendingThenOneSearchPerPause)
{
    open();
    const size_t trending = waitForRequest(endpoint("/gifs/trending"));
    EXPECT_TRUE(picker->showsLoading());
    EXPECT_EQ(picker->footerText(), QStringLiteral("Trending"));
    ASSERT_TRUE(server.answer(
        trending, Response { 200, page({ { "a", "a.gif" }, { "b", "b.gif" }, { "c", "c.gif" } }, false) }));
    ASSERT_TRUE(waitTurningEvents([&] { return ids() == QStringList { "a", "b", "c" }; }));
    EXPECT_FALSE(picker->showsLoading());
    ASSERT_TRUE(waitTurningEvents([&] { return picker->grid()->isAnimating(0) && picker->grid()->isAnimating(2); }));
    keep("gif-picker-trending.png");

    api = [this](const Request& request) -> std::optional<Response> {
        return Response { 200, page({ { "q-" + request.item("q").value_or(""), "q.gif" } }, false) };
    };
    QTest::keyClicks(picker->searchField(), QStringLiteral("cat"));
    EXPECT_EQ(picker->footerText(), QStringLiteral("Click to add at the playhead"));
    EXPECT_TRUE(picker->model()->isSearchScheduled());
    ASSERT_TRUE(waitTurningEvents([&] { return ids() == QStringList { "q-cat" }; }));
    EXPECT_EQ(count("/gifs/search"), 1);
    EXPECT_FALSE(picker->model()->isSearchScheduled());

    picker->searchField()->selectAll();
    QTest::keyClicks(picker->searchField(), QStringLiteral("dog"));
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    EXPECT_FALSE(picker->model()->isSearchScheduled()) << "Return must search at once and end the pause";
    ASSERT_TRUE(waitTurningEvents([&] { return ids() == QStringList { "q-dog" }; }));
    EXPECT_EQ(count("/gifs/search"), 2);
    EXPECT_EQ(server.requests()[waitForRequest(endpoint("/gifs/search"))].item("q"), "dog"); // the last search
}

// A switch of kind searches at once and keeps the GIFs until the sticker page comes; a GIF page that arrives
// after it is dropped. The first page fits, so page 2 is asked for at once.
TEST_F(GifPickerTest, AKindSwitchKeepsEntriesUntilItsPageComes)
{
    open();
    ASSERT_TRUE(server.answer(waitForRequest(endpoint("/gifs/trending")),
        Response { 200, page({ { "g1", "g1.gif" }, { "g2", "g2.gif" }, { "g3", "g3.gif" } }, true) }));
    const size_t gifPage2 = waitForRequest(endpoint("/gifs/trending", 2));
    EXPECT_EQ(ids(), (QStringList { "g1", "g2", "g3" }));

    QTest::mouseClick(picker->kindButton(GifKind::stickers), Qt::LeftButton);
    const size_t stickers = waitForRequest(endpoint("/stickers/trending"));
    EXPECT_EQ(ids(), (QStringList { "g1", "g2", "g3" })) << "the GIFs stay until the sticker page comes";
    EXPECT_EQ(picker->searchField()->placeholderText(), QStringLiteral("Search stickers"));
    keep("gif-picker-switching.png");

    ASSERT_TRUE(server.answer(stickers, Response { 200, page({ { "s1", "s1.webp" }, { "s2", "s2.webp" } }, false) }));
    ASSERT_TRUE(waitTurningEvents([&] { return ids() == QStringList { "s1", "s2" }; }));
    ASSERT_TRUE(server.answer(gifPage2, Response { 200, page({ { "g4", "g4.gif" } }, false) }));
    ASSERT_TRUE(waitTurningEvents([&] { return !picker->model()->isLoading(); }));
    EXPECT_EQ(ids(), (QStringList { "s1", "s2" })) << "a GIF page after the switch is dropped";
    ASSERT_TRUE(waitTurningEvents([&] { return picker->grid()->hasThumbnail(1); }));
    keep("gif-picker-stickers.png");
}

// Thumbnails are fetched only for cells that came into view, and animate only while in view; the last cell asks
// for the next page when it is scrolled to.
TEST_F(GifPickerTest, TheGridIsLazy)
{
    open();
    std::vector<Entry> entries;
    for (int i = 0; i < 30; ++i)
        entries.push_back({ "e" + QByteArray::number(i), "e.gif" });
    ASSERT_TRUE(server.answer(waitForRequest(endpoint("/gifs/trending")), Response { 200, page(entries, true) }));
    ASSERT_TRUE(waitTurningEvents([&] { return picker->grid()->isAnimating(0); }));
    EXPECT_LE(count(".gif"), 15) << "only the cells in view fetch thumbnails";
    EXPECT_EQ(count("/thumb/e29.gif"), 0);
    EXPECT_EQ(count("/gifs/trending"), 1) << "the last cell is not in view yet";

    QScrollBar* bar = picker->resultArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    waitForRequest(endpoint("/gifs/trending", 2));
    ASSERT_TRUE(waitTurningEvents([&] { return picker->grid()->isAnimating(29); }));
    EXPECT_FALSE(picker->grid()->isAnimating(0)) << "a cell out of view is paused";
    keep("gif-picker-scrolled.png");
}

// A newer search aborts the older one's transfer; its answer never shows.
TEST_F(GifPickerTest, ANewerSearchAbortsTheOlder)
{
    open();
    const size_t trending = waitForRequest(endpoint("/gifs/trending"));
    QTest::keyClicks(picker->searchField(), QStringLiteral("owl"));
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    const size_t search = waitForRequest(endpoint("/gifs/search"));
    EXPECT_TRUE(waitTurningEvents([&] { return !server.requests()[trending].connected; }))
        << "the older search's transfer was not aborted";
    ASSERT_TRUE(server.answer(search, Response { 200, page({ { "owl", "owl.gif" } }, false) }));
    ASSERT_TRUE(waitTurningEvents([&] { return ids() == QStringList { "owl" }; }));
}

// Prepared results show without a request; the first change of the query searches.
TEST_F(GifPickerTest, PreparedResultsShowWithoutARequest)
{
    api = [this](const Request&) -> std::optional<Response> {
        return Response { 200, page({ { "n", "n.gif" } }, false) };
    };
    const GifResult prepared { QStringLiteral("p"), QStringLiteral("Prepared"), server.url("/thumb/p.gif"),
        server.url("/full/p.gif"), QStringLiteral("gif"), 2 };
    open({ prepared });
    EXPECT_EQ(ids(), QStringList { "p" });
    EXPECT_FALSE(picker->model()->isLoading());
    ASSERT_TRUE(waitTurningEvents([&] { return picker->grid()->hasThumbnail(0); }));
    EXPECT_EQ(count("/gifs/trending"), 0);
    QTest::keyClicks(picker->searchField(), QStringLiteral("n"));
    ASSERT_TRUE(waitTurningEvents([&] { return ids() == QStringList { "n" }; }));
    EXPECT_EQ(count("/gifs/search"), 1);
}

TEST_F(GifPickerTest, AFurtherPageAddsOnlyNewEntries)
{
    open();
    ASSERT_TRUE(server.answer(waitForRequest(endpoint("/gifs/trending")),
        Response { 200, page({ { "a", "a.gif" }, { "b", "b.gif" }, { "c", "c.gif" } }, true) }));
    ASSERT_TRUE(server.answer(waitForRequest(endpoint("/gifs/trending", 2)),
        Response { 200, page({ { "b", "b.gif" }, { "d", "d.gif" }, { "a", "a.gif" }, { "e", "e.gif" } }, false) }));
    ASSERT_TRUE(waitTurningEvents([&] { return ids().size() == 5; }));
    EXPECT_EQ(ids(), (QStringList { "a", "b", "c", "d", "e" }));
    EXPECT_EQ(picker->model()->page(), 2);
    EXPECT_FALSE(picker->model()->hasNext());
}

// A click downloads the chosen rendition: every cell is disabled meanwhile, and a sticker arrives as its WebP
// bytes with "webp" and its rendition's aspect. A download that is a page of HTML inserts nothing and says so
// until the next search.
TEST_F(GifPickerTest, InsertingAStickerAndAFailedDownload)
{
    open();
    ASSERT_TRUE(server.answer(waitForRequest(endpoint("/gifs/trending")),
        Response { 200, page({ { "missing", "missing.gif" }, { "ok", "ok.gif" } }, false) }));
    ASSERT_TRUE(waitTurningEvents([&] { return ids().size() == 2; }));
    click(0);
    ASSERT_TRUE(waitTurningEvents([&] { return !picker->model()->inserting(); }));
    EXPECT_TRUE(inserted.empty());
    EXPECT_EQ(picker->footerText(), QStringLiteral("The GIF service returned HTTP 404."));
    keep("gif-picker-failed-insertion.png");

    api = [this](const Request& request) -> std::optional<Response> {
        if (request.path.endsWith("/stickers/trending"))
            return Response { 200, page({ { "s1", "s1.webp", 300, 150 }, { "s2", "s2.webp" } }, false) };
        return std::nullopt;
    };
    QTest::mouseClick(picker->kindButton(GifKind::stickers), Qt::LeftButton);
    ASSERT_TRUE(waitTurningEvents([&] { return ids() == QStringList { "s1", "s2" }; }));
    EXPECT_EQ(picker->footerText(), QStringLiteral("Trending")) << "the next search ends the failure's note";

    click(0);
    EXPECT_EQ(picker->model()->inserting(), QStringLiteral("s1"));
    keep("gif-picker-inserting.png");
    click(1); // every cell is disabled while one is inserted
    ASSERT_TRUE(waitTurningEvents([&] { return !inserted.empty(); }));
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0], (ImportedImage { webpBytes, QStringLiteral("webp"), 2.0 }));
    EXPECT_EQ(count("/full/s2.webp"), 0);
}

// Without a key the picker says how to set one up and asks nothing of the service; a file still goes in.
TEST_F(GifPickerTest, WithoutAKeyFromFileStillWorks)
{
    QSettings(settingsFile(), QSettings::IniFormat).remove(GifSearch::kKeySetting);
    FilePanelAnswer panel;
    panel.path = folder.filePath(QStringLiteral("party.GIF"));
    writeFile(panel.path, gifBytes);
    Prompter::install(&panel);
    open();
    EXPECT_FALSE(picker->model()->isLoading());
    EXPECT_TRUE(picker->notSetUpView()->isVisible());
    EXPECT_FALSE(picker->searchField()->isVisible());
    EXPECT_EQ(picker->notSetUpView()->title(), QStringLiteral("GIF search isn\u2019t set up"));
    EXPECT_EQ(picker->notSetUpView()->description(),
        QStringLiteral("No KLIPY key is set. Put one in TAVRIN_KLIPY_API_KEY or under KlipyAPIKey in %1 \u2014 or add "
                       "a GIF from a file.")
            .arg(settingsFile()));
    keep("gif-picker-not-set-up.png");

    QTest::mouseClick(picker->fromFileButton(), Qt::LeftButton);
    EXPECT_EQ(panel.panels, 1);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0], (ImportedImage { gifBytes, QStringLiteral("gif"), 2.0 }));
    EXPECT_EQ(server.connectionCount(), 0);
}

// The service's own message is shown as the text it is: markup in it is not rendered (nor a picture it names
// fetched).
TEST_F(GifPickerTest, TheServiceMessageIsPlainText)
{
    const QString message = QStringLiteral("<b>Key</b> refused <img src=\"file:///etc/hostname\">");
    api = [&](const Request&) -> std::optional<Response> {
        return Response { 401, R"({"result":false,"errors":{"message":[")" + message.toUtf8().replace('"', "\\\"")
                + R"("]}})" };
    };
    open();
    ASSERT_TRUE(waitTurningEvents([&] { return picker->model()->error().has_value(); }));
    EXPECT_EQ(picker->stateView()->description(), message);
    int shown = 0;
    for (const QLabel* label : picker->stateView()->findChildren<QLabel*>()) {
        if (label->text() != message)
            continue;
        ++shown;
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(shown, 1);
}

// A first page that fails shows its sentence; a search that finds nothing says so for the query.
TEST_F(GifPickerTest, FailureAndNoResults)
{
    api = [](const Request&) -> std::optional<Response> {
        return Response { 503, "<html>Service Unavailable</html>", "text/html" };
    };
    open();
    ASSERT_TRUE(waitTurningEvents([&] { return picker->model()->error().has_value(); }));
    EXPECT_TRUE(picker->stateView()->isVisible());
    EXPECT_EQ(picker->stateView()->title(), QStringLiteral("Couldn\u2019t load gifs"));
    EXPECT_EQ(picker->stateView()->description(), QStringLiteral("The GIF service returned HTTP 503."));
    keep("gif-picker-failed.png");

    api = [this](const Request&) -> std::optional<Response> { return Response { 200, page({}, false) }; };
    QTest::keyClicks(picker->searchField(), QStringLiteral("zzz"));
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitTurningEvents([&] { return !picker->model()->isLoading() && !picker->model()->error(); }));
    EXPECT_EQ(picker->stateView()->title(), QStringLiteral("No Results for \u201czzz\u201d"));
    EXPECT_TRUE(picker->stateView()->isVisible());
    keep("gif-picker-no-results.png");
}

// The application's connection names the settings file as Tavrin checked it at the start: with a FIFO as the user's
// settings file, the GIF service's settings are those of the process's own file, and asking for them answers at
// once, leaving the FIFO as it was. Reading the FIFO would wait for a writer for ever.
TEST(GifPickerConnection, TheApplicationsSettingsFileIsTheCheckedOne)
{
    const Watchdog watchdog(60);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString fifo = config.filePath(QStringLiteral("Tavrin/Tavrin.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString before = fileState(fifo);

    const GifServiceConnection connection = GifPicker::applicationConnection();
    EXPECT_NE(connection.settingsFile, fifo);
    EXPECT_EQ(GifSearch(connection).customerID().size(), 36);
    EXPECT_EQ(fileState(fifo), before);
}

// "From File…" with a picture cut short whatever its name: the footer names it on one line (line breaks as spaces,
// quotes and markup as they stand), every line of the note shows within the window, and the window stays within the
// screen.
TEST_F(GifPickerTest, FromFileNamesARefusedPictureOnOneLine)
{
    serveOneTrendingGif();
    FilePanelAnswer panel;
    Prompter::install(&panel);
    const CutPicture picture = writeCutPictures(folder.path()).front();
    const QString suffix = QStringLiteral(".") + QFileInfo(picture.cut).suffix();
    struct Case {
        const char* label;
        QString name;
        QString line; // the name on one line
    };
    const QString longest = QString(255 - int(suffix.size()), QLatin1Char('x')) + suffix;
    const Case cases[] = {
        { "a hundred line breaks", QStringLiteral("L\n").repeated(100) + QStringLiteral("cut") + suffix,
            QStringLiteral("L ").repeated(100) + QStringLiteral("cut") + suffix },
        { "quotes and markup", QStringLiteral("M&N <b>m \"q\" %1 \u00e9") + suffix,
            QStringLiteral("M&N <b>m \"q\" %1 \u00e9") + suffix },
        { "255 bytes", longest, longest },
    };
    open();
    ASSERT_TRUE(waitTurningEvents([&] { return !picker->model()->results().empty(); }));
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        panel.path = QDir(folder.path()).filePath(c.name);
        writeFile(panel.path, readFile(picture.cut));
        QTest::mouseClick(picker->fromFileButton(), Qt::LeftButton);
        EXPECT_TRUE(inserted.empty());
        EXPECT_EQ(picker->footerText(),
            QStringLiteral("\u201c%1\u201d cannot be read: it is damaged or cut short.").arg(c.line));
        EXPECT_TRUE(waitTurningEvents([&] { return footerShownWhole(); })) << "the note is on the screen";
        EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry())) << window->height();
        keep(QStringLiteral("gif-picker-from-file-name-%1.png").arg(++row).toUtf8().constData());
    }
}

// "From File…" with a picture cut short (a still or an animation; inside its first frame, later, or only its last
// byte), with the service set up and without: nothing is inserted and the footer names the file and says why, in
// either state; the whole file is inserted and the note goes.
TEST_F(GifPickerTest, FromFileRefusesAPictureCutShort)
{
    serveOneTrendingGif();
    FilePanelAnswer panel;
    Prompter::install(&panel);
    const std::vector<CutPicture> pictures = writeCutPictures(folder.path());
    for (const bool setUp : { true, false }) {
        SCOPED_TRACE(setUp ? "set up" : "not set up");
        if (!setUp)
            QSettings(settingsFile(), QSettings::IniFormat).remove(GifSearch::kKeySetting);
        open();
        if (setUp)
            ASSERT_TRUE(waitTurningEvents([&] { return !picker->model()->results().empty(); }));
        for (const CutPicture& picture : pictures) {
            const QString name = QFileInfo(picture.cut).fileName();
            SCOPED_TRACE(name.toStdString());
            panel.path = picture.cut;
            QTest::mouseClick(picker->fromFileButton(), Qt::LeftButton);
            EXPECT_TRUE(inserted.empty());
            EXPECT_EQ(picker->footerText(),
                QStringLiteral("\u201c%1\u201d cannot be read: it is damaged or cut short.").arg(name));
            // On the screen, all its lines within the window once its layout has settled.
            EXPECT_TRUE(waitTurningEvents([&] { return footerShownWhole(); })) << "the note is on the screen";
        }
        keep(setUp ? "gif-picker-from-file-cut.png" : "gif-picker-not-set-up-from-file-cut.png");
        for (const QString& whole : wholePictures(pictures)) {
            SCOPED_TRACE(whole.toStdString());
            panel.path = whole;
            inserted.clear();
            QTest::mouseClick(picker->fromFileButton(), Qt::LeftButton);
            ASSERT_EQ(inserted.size(), 1u);
            EXPECT_EQ(inserted[0].data, readFile(whole));
            EXPECT_FALSE(picker->model()->insertionFailure());
        }
        inserted.clear();
    }
}
