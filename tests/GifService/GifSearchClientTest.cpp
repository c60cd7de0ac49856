// The GIF service client against a local HTTPS server of the test's own, trusted only through the client's
// certificate authorities: no test reaches the internet.
#include "GifService/FutureEnding.h"
#include "GifService/GifSearch.h"
#include "GifService/GifSearchFailure.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/Printers.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/Watchdog.h"

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <variant>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Every message Qt and the program log while a test runs.
struct LogCapture {
    // Qt calls the handler in whichever thread logs, so appends are serialised. SetUp and TearDown
    // touch lines without the lock, because they do so while this handler is not installed.
    static inline std::mutex mutex;
    static inline QStringList lines;

    // Static because qInstallMessageHandler takes a plain function pointer, which cannot carry an
    // object. Messages are kept here and not passed on to the previous handler, so they do not
    // show up in the test's output.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        const std::lock_guard lock(mutex);
        lines.append(message);
    }
};

// Holds a slash and a question mark on purpose: unless they are percent-encoded, the first would
// split the path segment and the second would start the query.
const char* const kSecret = "Zq9-secret/key?x";

// A successful answer with a single entry and has_next set. The slug goes into the JSON as it
// stands, so it must not hold a quote or a backslash.
QByteArray pageBody(const char* slug)
{
    return QByteArray(R"({"result":true,"data":{"data":[{"slug":")") + slug
        + R"(","type":"gif","file":{"sm":{"gif":{"url":"https://media.test/sm.gif"}},"hd":{"gif":{"url":"https://media.test/hd.gif","width":4,"height":2}}}}],"has_next":true}})";
}

// What a future ended with: its value, its failure's sentence (and detail), or a cancel.
template <class T> struct Outcome {
    std::optional<T> value;
    // Stays empty unless the future ended with an Error, so an empty text beside a missing value
    // means that no failure was reported.
    QString message;
    QString detail;
    bool cancelled = false;
};

// Turns the event loop while it waits, since network replies arrive as events. The check is an
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
template <class T> Outcome<T> outcome(QFuture<T> future)
{
    EXPECT_TRUE(waitTurningEvents([&] { return future.isFinished(); }, 20));
    const FutureEnding<T> ending = endingOf(future);
    Outcome<T> out { ending.value, {}, {}, ending.cancelled() };
    // The failure is held as an exception pointer, so rethrowing it is the way to reach its texts.
    // Only Error is caught; an exception of another type leaves this function and fails the test.
    try {
        if (ending.failure)
            std::rethrow_exception(ending.failure);
    } catch (const Error& error) {
        out.message = error.message();
        out.detail = error.detail();
    }
    return out;
}

// Gives each test a fresh server, folder and settings file that already hold a key and the
// server's address, while the certificate is shared by the suite. The environment's key is taken
// away for the test and the log is recorded, so that TearDown can check every test for a leaked
// key.
class GifSearchClientTest : public testing::Test {
protected:
    // The order matters: the certificate is made inside the directory, and the list of authorities
    // is filled from the certificate.
    static void SetUpTestSuite()
    {
        certificates = std::make_unique<QTemporaryDir>();
        certificate = TestCertificate::make(certificates->path());
        authorities = { certificate->certificate };
    }

    // Undoes SetUpTestSuite in reverse. As static members these would otherwise last until the
    // program exits, beyond the life of the application object.
    static void TearDownTestSuite()
    {
        authorities.clear();
        certificate.reset();
        certificates.reset();
    }

    void SetUp() override
    {
        m_previousKey = qgetenv(GifSearch::kKeyVariable);
        m_hadKey = qEnvironmentVariableIsSet(GifSearch::kKeyVariable);
        // A key in the environment wins over the one in the settings file, so a variable set on
        // the developer's machine would otherwise replace the test's key.
        qunsetenv(GifSearch::kKeyVariable);
        LogCapture::lines.clear();
        m_previousHandler = qInstallMessageHandler(LogCapture::handler);
        // A fatal failure here skips the test body but not TearDown. The environment and the
        // handler are therefore saved above this line, so that TearDown has the right values to
        // put back.
        ASSERT_TRUE(server.start());
        settings(GifSearch::kKeySetting, QString::fromLatin1(kSecret));
        settings(GifSearch::kBaseURLSetting, server.url("/api/v1/").toString());
    }

    // Besides restoring what SetUp changed, this searches everything logged during the test for
    // the key, both as written and as it appears in a request's path.
    void TearDown() override
    {
        // Put back before the lines are read, so that later messages are not added to the list
        // while the loop walks it.
        qInstallMessageHandler(m_previousHandler);
        if (m_hadKey)
            qputenv(GifSearch::kKeyVariable, m_previousKey);
        else
            qunsetenv(GifSearch::kKeyVariable);
        // With its default arguments toPercentEncoding leaves only letters, digits and - . _ ~ as
        // they are, so the slash becomes %2F and the question mark %3F.
        const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(kSecret));
        for (const QString& line : LogCapture::lines) {
            EXPECT_FALSE(line.contains(QLatin1String(kSecret)) || line.contains(QLatin1String(encoded)))
                << "a log line holds the key: " << line.toStdString();
        }
    }

    // An invalid QVariant, passed as {}, removes the entry, whereas an empty string is a valid
    // value and is stored as such. The sync writes the change to disk before a client opens the
    // same file.
    void settings(const char* key, const QVariant& value) const
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        if (value.isValid())
            file.setValue(QLatin1String(key), value);
        else
            file.remove(QLatin1String(key));
        file.sync();
    }
    // Inside the test's temporary folder, so the user's own settings are neither read nor changed.
    QString settingsFile() const { return folder.filePath(QStringLiteral("Tavrin.conf")); }

    // The default for trusted is evaluated at each call, so it takes the authorities as the suite
    // filled them. An empty list differs from std::nullopt: it is a list that trusts nobody, and
    // the connection is then refused. The long default time-out keeps slow machines from failing
    // tests that are not about time.
    std::unique_ptr<GifSearch> client(
        int timeoutMs = 60'000, std::optional<QList<QSslCertificate>> trusted = authorities) const
    {
        return std::make_unique<GifSearch>(GifServiceConnection { settingsFile(), trusted, timeoutMs });
    }

    // The path as the server records it, still encoded. The key is encoded as a whole, so its
    // slash cannot pass for a separator.
    static QString keyPath(const char* rest)
    {
        return QStringLiteral("/api/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(kSecret)))
            + QLatin1String(rest);
    }

    // Made once for the suite, after the application exists (Qt's TLS backend loads with the first key).
    static inline std::unique_ptr<QTemporaryDir> certificates;
    static inline std::optional<TestCertificate> certificate;
    static inline QList<QSslCertificate> authorities;
    QTemporaryDir folder;
    // Can dereference the certificate because gtest runs SetUpTestSuite before it constructs the
    // first fixture object.
    HttpsTestServer server { *certificate };

private:
    QByteArray m_previousKey;
    // qgetenv returns an empty array both for an unset variable and for an empty one; this flag
    // lets TearDown restore the right one of the two.
    bool m_hadKey = false;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

// Spaces and tabs are trimmed first; a value that is then empty, or is an unexpanded $(...)
// reference, counts as absent. The environment is tried before the settings: "env" beats
// "settings", but "$(KLIPY_API_KEY)" gives way to "from-settings", and when neither value is
// usable there is no key.
TEST(GifSearchKey, TheFirstUsableValueWins)
{
    const std::optional<QString> none;
    const struct {
        std::optional<QString> environment;
        std::optional<QString> settings;
        std::optional<QString> key;
    } rows[] = {
        { QStringLiteral(" \tabc \t"), none, QStringLiteral("abc") },
        { QStringLiteral("$(KLIPY_API_KEY)"), QStringLiteral("from-settings"), QStringLiteral("from-settings") },
        { QStringLiteral(""), QStringLiteral(" s "), QStringLiteral("s") },
        { QStringLiteral("env"), QStringLiteral("settings"), QStringLiteral("env") },
        { QStringLiteral("key\n"), none, QStringLiteral("key\n") }, // line breaks are not trimmed
        { QStringLiteral("  "), QStringLiteral("$(X)"), none },
        { none, none, none },
        { none, QStringLiteral("\t"), none },
    };
    for (const auto& row : rows)
        EXPECT_EQ(GifSearch::chooseKey(row.environment, row.settings), row.key)
            << row.environment.value_or(QStringLiteral("(none)")).toStdString();
}

// An environment value still naming a build variable falls through to the settings file's key, which goes as
// one path segment however it is spelled.
TEST_F(GifSearchClientTest, TheKeyIsOnePathSegment)
{
    qputenv(GifSearch::kKeyVariable, "$(TAVRIN_KLIPY_API_KEY)");
    settings(GifSearch::kKeySetting, QStringLiteral("a/b?c"));
    server.setHandler([](const HttpsTestServer::Request&) {
        return HttpsTestServer::Response { 200, pageBody("one") };
    });
    // The temporary client lives until the end of this full expression, so it is still there while
    // outcome waits. Splitting the line so that only the future is kept would destroy the client
    // before its request had ended.
    const Outcome<GifPage> page = outcome(client()->request(GifKind::gifs, QStringLiteral("trending"), {}, 1));
    ASSERT_TRUE(page.value) << page.message.toStdString();
    EXPECT_EQ(page.value->results.size(), 1u);
    EXPECT_TRUE(page.value->hasNext);
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(server.requests().size(), 1u);
    // Unencoded, a/b?c would give two path segments and leave the rest to the query; encoded, it
    // stays the one segment a%2Fb%3Fc.
    EXPECT_EQ(server.requests()[0].path, "/api/v1/a%2Fb%3Fc/gifs/trending");
}

// The environment variable carries the program's name.
TEST_F(GifSearchClientTest, TheKeyComesFromTavrinsOwnVariable)
{
    // With the settings entry removed, the environment is the only place a key can come from.
    settings(GifSearch::kKeySetting, {});
    // The name is spelled out instead of using kKeyVariable, so a change to that constant makes
    // this test fail.
    qputenv("TAVRIN_KLIPY_API_KEY", "from-environment");
    server.setHandler([](const HttpsTestServer::Request&) {
        return HttpsTestServer::Response { 200, pageBody("one") };
    });
    const Outcome<GifPage> page = outcome(client()->request(GifKind::gifs, QStringLiteral("trending"), {}, 1));
    ASSERT_TRUE(page.value) << page.message.toStdString();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/api/v1/from-environment/gifs/trending");
}

// Covers an empty and an unexpanded key in the settings while the variable is set but empty, then
// both places with no entry at all.
TEST_F(GifSearchClientTest, NoKeyMeansNoConnection)
{
    for (const char* stored : { "", "$(KLIPY)" }) {
        settings(GifSearch::kKeySetting, QString::fromLatin1(stored));
        qputenv(GifSearch::kKeyVariable, "");
        const Outcome<GifPage> page = outcome(client()->request(GifKind::gifs, QStringLiteral("trending"), {}, 1));
        EXPECT_EQ(page.message, QStringLiteral("GIF search is not set up.")) << stored;
    }
    settings(GifSearch::kKeySetting, {});
    qunsetenv(GifSearch::kKeyVariable);
    EXPECT_EQ(outcome(client()->request(GifKind::stickers, QStringLiteral("search"), QStringLiteral("a"), 1)).message,
        QStringLiteral("GIF search is not set up."));
    // Connections are counted rather than requests, so even one opened without sending anything
    // would show.
    EXPECT_EQ(server.connectionCount(), 0);
}

// The path ends in the kind and the endpoint; the query items come in their fixed order with q last, every value
// percent-encoded; the customer id is made once, stored and sent again.
TEST_F(GifSearchClientTest, PathAndQuery)
{
    server.setHandler([](const HttpsTestServer::Request&) { return HttpsTestServer::Response { 200, pageBody("x") }; });
    // Both requests go through one client and one settings file, so the customer id can be
    // compared between them and with the stored value.
    const std::unique_ptr<GifSearch> search = client();
    ASSERT_TRUE(outcome(search->request(GifKind::stickers, QStringLiteral("trending"), {}, 2)).value);
    ASSERT_TRUE(
        outcome(search->request(GifKind::gifs, QStringLiteral("search"), QStringLiteral("cats & dogs+1"), 1)).value);
    ASSERT_EQ(server.requests().size(), 2u);
    const HttpsTestServer::Request& trending = server.requests()[0];
    const HttpsTestServer::Request& found = server.requests()[1];

    EXPECT_EQ(trending.path, keyPath("/stickers/trending"));
    EXPECT_EQ(
        trending.itemNames(), (QList<QByteArray> { "customer_id", "page", "per_page", "content_filter", "locale" }));
    EXPECT_EQ(trending.item("page"), "2");
    EXPECT_EQ(trending.item("per_page"), "30");
    EXPECT_EQ(trending.item("content_filter"), "medium");
    EXPECT_EQ(trending.item("locale"), QUrl::toPercentEncoding(QLocale::system().name()));

    EXPECT_EQ(found.path, keyPath("/gifs/search"));
    EXPECT_EQ(
        found.itemNames(), (QList<QByteArray> { "customer_id", "page", "per_page", "content_filter", "locale", "q" }));
    // The space becomes %20, the ampersand %26 and the plus %2B. A bare ampersand would begin a
    // new query item, and many servers read a bare plus as a space.
    EXPECT_EQ(found.item("q"), "cats%20%26%20dogs%2B1");
    EXPECT_EQ(QUrl::fromPercentEncoding(*found.item("q")), QStringLiteral("cats & dogs+1"));

    // Read through a QSettings of the test's own, which shows that the id reached the file and is
    // not just held by the client.
    const QString stored
        = QSettings(settingsFile(), QSettings::IniFormat).value(GifSearch::kCustomerIDSetting).toString();
    EXPECT_EQ(stored.size(), 36);
    EXPECT_EQ(stored, stored.toUpper());
    EXPECT_EQ(trending.item("customer_id"), stored.toLatin1());
    EXPECT_EQ(found.item("customer_id"), stored.toLatin1());
}

// Each way a request fails says its own sentence, none naming the key or the URL.
TEST_F(GifSearchClientTest, FailuresSayWhatHappened)
{
    // Served with both 401 and 200: the service's own message is shown whatever the status. The
    // 404 row has an envelope without a message, and there the HTTP status is named instead.
    const QByteArray invalidKey = R"({"result":false,"errors":{"message":["The provided API key is invalid."]}})";
    const quint16 port = server.serverPort();
    using Response = HttpsTestServer::Response;
    // A row names only what differs from the ordinary case; members it leaves out keep the long
    // time-out and the suite's authorities.
    const struct {
        const char* name;
        std::optional<Response> response; // none: the server stays silent
        const char* message;
        // Runs after the loop has set the usual address, so a row can replace it with a bad one.
        // Left empty when the row needs no such change.
        std::function<void()> arrange;
        int timeoutMs = 60'000;
        std::optional<QList<QSslCertificate>> trusted = authorities;
    } rows[] = {
        { "503 with a page of HTML", Response { 503, "<html>Service Unavailable</html>", "text/html" },
            "The GIF service returned HTTP 503." },
        { "401 with the service's message", Response { 401, invalidKey }, "The provided API key is invalid." },
        { "200 with the service's message", Response { 200, invalidKey }, "The provided API key is invalid." },
        { "404 with an envelope but no message", Response { 404, R"({"result":false})" },
            "The GIF service returned HTTP 404." },
        { "a redirect to http",
            Response { 302, {}, "text/plain",
                { { "Location", "http://127.0.0.1:" + QByteArray::number(port) + "/api/v1/elsewhere" } } },
            "The connection to the GIF service is not secure." },
        { "a certificate the client does not trust", Response {}, "The connection to the GIF service is not secure.",
            {}, 60'000, QList<QSslCertificate> {} },
        { "a silent server", std::nullopt, "The GIF service did not answer in time.", {}, 400 },
        { "an http address in the settings", Response {}, "The connection to the GIF service is not secure.",
            [&] { settings(GifSearch::kBaseURLSetting, QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(port)); } },
        { "a closed port", Response {}, "The GIF service could not be reached.",
            [&] { settings(GifSearch::kBaseURLSetting, QStringLiteral("https://127.0.0.1:1/api/v1/")); } },
        { "an address that is no URL", Response {}, "GIF search is not set up.",
            [&] { settings(GifSearch::kBaseURLSetting, QStringLiteral("::")); } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The settings file outlives each row, so an address written by an earlier row's arrange
        // has to be overwritten first.
        settings(GifSearch::kBaseURLSetting, server.url("/api/v1/").toString());
        // Calling an empty std::function throws, hence the test.
        if (row.arrange)
            row.arrange();
        server.setHandler([&](const HttpsTestServer::Request&) { return row.response; });
        // A client per row, because the time-out and the trusted certificates are given at
        // construction.
        const Outcome<GifPage> page
            = outcome(client(row.timeoutMs, row.trusted)
                          ->request(GifKind::gifs, QStringLiteral("search"), QStringLiteral("q"), 1));
        EXPECT_FALSE(page.value);
        EXPECT_EQ(page.message, QString::fromUtf8(row.message));
        // This part of the key has no characters that need encoding, so the search finds the key
        // in plain and in percent-encoded form alike.
        EXPECT_FALSE(page.detail.contains(QLatin1String("secret"))) << page.detail.toStdString();
    }
}

// A server that keeps sending a byte now and then, never idle for the idle time-out, still cannot hold a request
// open beyond its total time: the request fails as timed out and the connection goes.
TEST_F(GifSearchClientTest, ATrickleEndsAtTheTotalTime)
{
    // No response makes the server hold the connection open in silence; the test then sends the
    // bytes itself.
    server.setHandler([](const HttpsTestServer::Request&) { return std::nullopt; });
    GifServiceConnection connection { settingsFile(), authorities, 1'000 };
    // A byte every 100 ms stays far below the idle limit of 1,000 ms, so only this total can end
    // the request. By then about 15 of the 100,000 announced bytes have been sent, so the download
    // cannot have completed either.
    connection.totalTimeoutMs = 1'500;
    GifSearch search(connection);
    QFuture<QByteArray> future = search.download(server.url("/slow.gif"), GifSearch::kMaxThumbnailBytes);
    // The send below addresses request 0, which exists only once the server has received it.
    ASSERT_TRUE(waitTurningEvents([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(server.send(0, "HTTP/1.1 200 Test\r\nContent-Type: image/gif\r\nContent-Length: 100000\r\n\r\nG"));
    // Fires only while events are processed, which the wait inside outcome takes care of.
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { server.send(0, "I"); });
    trickle.start(100);
    const Outcome<QByteArray> ended = outcome(future);
    trickle.stop();
    EXPECT_FALSE(ended.value);
    EXPECT_EQ(ended.message, QStringLiteral("The GIF service did not answer in time."));
    // The server learns of the closed connection through an event of its own, which may come after
    // the future has ended.
    EXPECT_TRUE(waitTurningEvents([&] { return !server.requests()[0].connected; }));
}

// Cancelling a request's future aborts its transfer: the server sees the connection go, the future ends
// cancelled.
TEST_F(GifSearchClientTest, CancellingAbortsTheTransfer)
{
    server.setHandler([](const HttpsTestServer::Request&) { return std::nullopt; });
    const std::unique_ptr<GifSearch> search = client();
    QFuture<GifPage> future = search->request(GifKind::gifs, QStringLiteral("trending"), {}, 1);
    // Cancelling earlier could stop the request before it reached the server, and there would be
    // no transfer to see aborted.
    ASSERT_TRUE(waitTurningEvents([&] { return server.requests().size() == 1; }));
    future.cancel();
    EXPECT_TRUE(waitTurningEvents([&] { return !server.requests()[0].connected; }));
    const Outcome<GifPage> ended = outcome(future);
    EXPECT_TRUE(ended.cancelled);
    // A cancel is not reported as a failure, so there is no sentence to show the user.
    EXPECT_TRUE(ended.message.isEmpty());
}

// Downloads count with a 2xx status within their size; a rendition only when it is a GIF or WebP picture, with
// the extension its bytes show and the entry's aspect unless that is unusable.
TEST_F(GifSearchClientTest, Downloads)
{
    // 60 by 20 gives an aspect of 3, and the GIF's 30 by 20 gives 1.5. The entries below state
    // other aspects, so the results show which source was used.
    QImage still(60, 20, QImage::Format_ARGB32);
    still.fill(Qt::transparent);
    const QByteArray webp = encodedPicture(still, "webp");
    const QByteArray gif = animatedGif({ 30, 20 }, { Qt::red, Qt::blue });
    const QByteArray png = encodedPicture(still, "png");
    server.setHandler([&](const HttpsTestServer::Request& request) -> std::optional<HttpsTestServer::Response> {
        if (request.path == "/sticker.webp")
            return HttpsTestServer::Response { 200, webp, "image/webp" };
        // A status of 203 shows that any success in the 2xx range is meant to count, not just 200.
        if (request.path == "/wave.gif")
            return HttpsTestServer::Response { 203, gif, "image/gif" };
        if (request.path == "/still.png")
            return HttpsTestServer::Response { 200, png, "image/png" };
        // One byte over the 2 MB limit that the test passes for this download.
        if (request.path == "/large")
            return HttpsTestServer::Response { 200, QByteArray(2 * 1024 * 1024 + 1, 'x'), "application/octet-stream" };
        return HttpsTestServer::Response { 404, "<html>Not Found</html>", "text/html" };
    });
    const std::unique_ptr<GifSearch> search = client();

    EXPECT_EQ(outcome(search->download(server.url("/sticker.webp"), 1024 * 1024)).value, webp);
    EXPECT_EQ(outcome(search->download(server.url("/missing.gif"), 1024 * 1024)).message,
        QStringLiteral("The GIF service returned HTTP 404."));
    EXPECT_EQ(outcome(search->download(server.url("/large"), 2 * 1024 * 1024)).message,
        QStringLiteral("The GIF service sent more than 2 MB."));
    // Only the scheme changes, so the refusal is due to http and not to a different host or path.
    QUrl plain = server.url("/sticker.webp");
    plain.setScheme(QStringLiteral("http"));
    EXPECT_EQ(outcome(search->download(plain, 1024 * 1024)).message,
        QStringLiteral("The connection to the GIF service is not secure."));

    // Builds a search result from the three things that vary here: the file it points to, the
    // extension it claims and the aspect it claims.
    const auto entry = [&](const char* path, const char* extension, double aspect) {
        return GifResult { QStringLiteral("id"), {}, server.url("/preview.gif"), server.url(path),
            QString::fromLatin1(extension), aspect };
    };
    // The entry's 1.25 is usable and therefore kept, although the picture itself measures 3.
    EXPECT_EQ(outcome(search->downloadRendition(entry("/sticker.webp", "webp", 1.25))).value,
        (ImportedImage { webp, QStringLiteral("webp"), 1.25 }));
    // The bytes name the format; an aspect of 0 or NaN becomes the picture's.
    EXPECT_EQ(outcome(search->downloadRendition(entry("/wave.gif", "webp", 0))).value,
        (ImportedImage { gif, QStringLiteral("gif"), 1.5 }));
    // NaN is not a usable aspect, so 60 / 20 = 3 from the picture takes its place.
    EXPECT_EQ(outcome(search->downloadRendition(entry("/sticker.webp", "webp", std::nan("")))).value->aspect, 3.0);
    // The entry claims a GIF, but the bytes are a PNG's, and the bytes decide.
    EXPECT_EQ(outcome(search->downloadRendition(entry("/still.png", "gif", 1))).message,
        QStringLiteral("The GIF service sent a file that is not a GIF or WebP picture."));
    EXPECT_EQ(outcome(search->downloadRendition(entry("/missing.webp", "webp", 1))).message,
        QStringLiteral("The GIF service returned HTTP 404."));
}

// A settings file that is no regular file (a FIFO, or a link to a FIFO, a device or a settings file elsewhere) is
// neither read nor written: asking for the key and the customer id answers at once, a fresh id each time, and the
// file and whatever it leads to stay exactly as they were. Reading a FIFO would wait for a writer for ever.
TEST(GifSearchSettings, ASettingsFileThatIsNoRegularFileIsLeftAlone)
{
    // A read that blocks on a FIFO would stop this very thread, and a wait that turns events could
    // not end it.
    const Watchdog watchdog(60);
    QTemporaryDir config;
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath(QStringLiteral("elsewhere.conf"));
    // Holds both a key and a customer id, so following a link to it would be noticed: apiKey would
    // return a value, and the id would have 9 characters instead of 36.
    const QByteArray stored = "[General]\nklipyCustomerID=ELSEWHERE\nKlipyAPIKey=elsewhere\n";
    // This test does not use the fixture, so the environment is left as it was; a key set there
    // would rightly be returned, and the check for no key is then skipped.
    const bool keyInEnvironment = qEnvironmentVariableIsSet(GifSearch::kKeyVariable);
    int index = 0;
    for (const CraftedFile& c : craftedSettingsFiles(outside.path(), stored)) {
        SCOPED_TRACE(c.name);
        // A new name each time, since the files crafted in earlier rounds stay in the folder.
        const QString path = config.filePath(QStringLiteral("Tavrin%1.conf").arg(++index));
        c.craft(path);
        // Taken after the file is crafted but before the client exists, so anything the
        // constructor did to either folder would show as well.
        const QStringList before = folderState(config.path()) + folderState(outside.path());
        const GifSearch search(GifServiceConnection { path, std::nullopt, 1'000 });
        if (!keyInEnvironment) {
            EXPECT_FALSE(search.apiKey());
        }
        const QString id = search.customerID();
        EXPECT_EQ(id.size(), 36);
        // A second call giving another id shows that the first was neither written to the file nor
        // remembered by the object.
        EXPECT_NE(search.customerID(), id) << "nothing was stored";
        EXPECT_EQ(folderState(config.path()) + folderState(outside.path()), before);
        EXPECT_EQ(readFile(elsewhere), stored);
    }
}
