/*
 * Feeds hand-built JSON bodies to the GIF service's decoder and checks what comes out: a page of
 * entries, a service failure with its message, or a JSON error. Small builders write renditions,
 * items and envelopes as text, so a case can leave a key out or give it a wrong type. The table
 * pairs each body and requested kind with one outcome, and a single loop decodes and compares
 * them. Two further tests cover what the table leaves out: titles and whole URLs, and the messages
 * of answers that are not decoded as pages.
 */
#include "GifService/GifResponse.h"
#include "GifService/GifSearchFailure.h"
#include "Support/Json.h"
#include "TestSupport/Printers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

using namespace tavrin;

namespace {

// A rendition object: {"url": "https://media.test/<file>", "width": w, "height": h}, the sizes only when given.
std::string rendition(const char* file, std::optional<int> width = {}, std::optional<int> height = {},
    const char* origin = "https://media.test/")
{
    std::string text = std::string(R"({"url":")") + origin + file + '"';
    if (width)
        text += R"(,"width":)" + std::to_string(*width);
    if (height)
        text += R"(,"height":)" + std::to_string(*height);
    return text + '}';
}

// A successful envelope around the items, with has_next when given.
QByteArray page(const std::string& items, const char* hasNext = nullptr)
{
    // has_next belongs inside the outer "data" object, so that object stays open until the last
    // line closes it together with the envelope. The value is pasted as raw JSON, which lets a row
    // pass "null" or a quoted "yes" as well as a boolean.
    std::string text = R"({"result":true,"data":{"data":[)" + items + "]";
    if (hasNext)
        text += std::string(R"(,"has_next":)") + hasNext;
    return QByteArray::fromStdString(text + "}}");
}

// What one decoded entry must be: its id, the file names its two URLs end in, its extension and aspect.
struct Entry {
    const char* id;
    const char* preview;
    const char* full;
    const char* extension;
    // Width over height of the full rendition, not of the preview.
    double aspect;
};

// The entries are in the order decoding must keep. Dropped items are simply absent, so an empty
// list means the page decodes without an error but yields nothing.
struct Expected {
    std::vector<Entry> entries;
    bool hasNext = false;
};
// Decoding must throw a GifSearchFailure of the service kind with exactly this message.
struct ServiceFailure {
    const char* message;
};
// Decoding must throw a JsonError; its text is not compared, so there is nothing to hold.
struct DecodingError { };

struct Row {
    const char* name;
    QByteArray body;
    // The kind asked for, which need not match the "type" written in the body: the same item can
    // give another rendition for another kind.
    GifKind kind;
    // The test handles the last alternative in a plain else, so a fourth one added here would be
    // checked as a DecodingError until it gets its own branch.
    std::variant<Expected, ServiceFailure, DecodingError> outcome;
};

QString fileName(const QUrl& url)
{
    // Section -1 is the text after the last slash: "/c-hd.gif" gives "c-hd.gif". Scheme and host
    // are lost, so they need checks of their own.
    return url.path().section(QLatin1Char('/'), -1);
}

// Its hd size has both formats, so the kind asked for decides: hd.gif for GIFs, hd.webp for
// stickers, either with aspect 480 / 240 = 2.
const std::string gifItem = R"({"id":7,"slug":"wave","title":"Wave","type":"gif","file":{"sm":{"gif":)"
    + rendition("sm.gif", 160, 80) + R"(},"md":{"gif":)" + rendition("md.gif", 320, 160) + R"(},"hd":{"gif":)"
    + rendition("hd.gif", 480, 240) + R"(,"webp":)" + rendition("hd.webp", 480, 240) + "}}}";
// With no sm size the preview has to come from xs. The title is left out on purpose for the test
// of missing titles.
const std::string stickerWithoutWebp = R"({"slug":"cat","type":"sticker","file":{"xs":{"gif":)"
    + rendition("xs.gif", 90, 90) + R"(},"hd":{"gif":)" + rendition("hd.gif", 300, 200) + "}}}";
// The two candidates differ in shape, so the aspect shows which one was measured: md.webp gives
// 200 / 100 = 2, hd.gif gives 300 / 300 = 1.
const std::string stickerWithWebp = R"({"slug":"dog","type":"sticker","file":{"sm":{"gif":)"
    + rendition("sm.gif", 90, 90) + R"(},"md":{"webp":)" + rendition("md.webp", 200, 100) + R"(},"hd":{"gif":)"
    + rendition("hd.gif", 300, 300) + "}}}";

// An entry whose full GIF rendition has the given sizes (and a preview), to read its aspect.
std::string sized(const char* slug, std::optional<int> width, std::optional<int> height)
{
    // The preview carries no sizes, so the expected aspect can only come from the full rendition.
    return std::string(R"({"slug":")") + slug + R"(","type":"gif","file":{"sm":{"gif":)" + rendition("sm.gif")
        + R"(},"hd":{"gif":)" + rendition("hd.gif", width, height) + "}}}";
}

std::vector<Row> rows()
{
    // The ad has both a preview and a full rendition, so only its type can be the reason it is
    // dropped.
    const std::string ad = R"({"id":3,"type":"ad","file":{"sm":{"gif":)" + rendition("ad-sm.gif") + R"(},"hd":{"gif":)"
        + rendition("ad.gif", 300, 250) + "}}}";
    const std::string emptyFile = R"({"id":4,"type":"gif","file":{}})";
    // Two kinds of bad input differ: an unusable URL (http, or one that does not parse) costs only
    // its own entry, while a missing URL or a wrongly typed field fails the whole page, even
    // inside an ad. In the aspect row a missing side counts as 1, so height 200 alone gives 1 /
    // 200 = 0.005 and no sizes give 1. Height 0 also divides by 1, giving 300, and a zero or
    // negative width gives 0. An empty slug is still an id; a null one falls back to the number.
    return {
        { "empty page, has_next true", page("", "true"), GifKind::gifs, Expected { {}, true } },
        { "empty page without has_next", page(""), GifKind::gifs, Expected { {}, false } },
        { "has_next null counts as missing", page("", "null"), GifKind::gifs, Expected { {}, false } },
        { "no data list at all", R"({"result":true,"data":{"has_next":true}})", GifKind::gifs, Expected { {}, true } },
        { "result false with a message",
            R"({"result":false,"errors":{"message":["The provided API key is invalid.","second"]}})", GifKind::gifs,
            ServiceFailure { "The provided API key is invalid." } },
        { "result false, data present, no message", R"({"result":false,"data":{"data":[]}})", GifKind::gifs,
            ServiceFailure { "The GIF service failed." } },
        { "result true without data", R"({"result":true})", GifKind::gifs,
            ServiceFailure { "The GIF service failed." } },
        { "result false with an empty message list", R"({"result":false,"errors":{"message":[]}})", GifKind::gifs,
            ServiceFailure { "The GIF service failed." } },
        { "no result key, data present", QByteArray::fromStdString(R"({"data":{"data":[)" + gifItem + "]}}"),
            GifKind::gifs, Expected { { { "wave", "sm.gif", "hd.gif", "gif", 2.0 } } } },
        { "ad and empty file dropped, order kept",
            page(stickerWithoutWebp + "," + ad + "," + emptyFile + "," + gifItem), GifKind::gifs,
            Expected { { { "cat", "xs.gif", "hd.gif", "gif", 1.5 }, { "wave", "sm.gif", "hd.gif", "gif", 2.0 } } } },
        { "sticker without WebP", page(stickerWithoutWebp), GifKind::stickers,
            Expected { { { "cat", "xs.gif", "hd.gif", "gif", 1.5 } } } },
        { "sticker with md.webp", page(stickerWithWebp), GifKind::stickers,
            Expected { { { "dog", "sm.gif", "md.webp", "webp", 2.0 } } } },
        { "the same sticker asked for as a GIF", page(stickerWithWebp), GifKind::gifs,
            Expected { { { "dog", "sm.gif", "hd.gif", "gif", 1.0 } } } },
        { "a GIF's hd.webp is not taken", page(gifItem), GifKind::stickers,
            Expected { { { "wave", "sm.gif", "hd.webp", "webp", 2.0 } } } },
        { "md.gif serves as preview and full rendition",
            page(R"({"slug":"md","type":"gif","file":{"md":{"gif":)" + rendition("md.gif", 320, 160) + "}}}"),
            GifKind::gifs, Expected { { { "md", "md.gif", "md.gif", "gif", 2.0 } } } },
        { "no preview rendition",
            page(R"({"slug":"x","type":"gif","file":{"hd":{"gif":)" + rendition("hd.gif") + "}}}"), GifKind::gifs,
            Expected {} },
        { "aspects",
            page(sized("wide", 480, 270) + "," + sized("no-width", {}, 200) + "," + sized("zero-height", 300, 0) + ","
                + sized("zero-width", 0, 100) + "," + sized("no-sizes", {}, {}) + "," + sized("negative-width", -80, 100)),
            GifKind::gifs,
            Expected { { { "wide", "sm.gif", "hd.gif", "gif", 480.0 / 270.0 },
                { "no-width", "sm.gif", "hd.gif", "gif", 0.005 }, { "zero-height", "sm.gif", "hd.gif", "gif", 300 },
                { "zero-width", "sm.gif", "hd.gif", "gif", 0 }, { "no-sizes", "sm.gif", "hd.gif", "gif", 1 },
                { "negative-width", "sm.gif", "hd.gif", "gif", 0 } } } },
        { "ids: slug even empty, else the number, else the full URL",
            page(R"({"slug":"","id":5,"type":"gif","file":{"sm":{"gif":)" + rendition("a.gif") + R"(},"hd":{"gif":)"
                + rendition("a-hd.gif") + R"(}}},{"slug":null,"id":42,"type":"gif","file":{"sm":{"gif":)"
                + rendition("b.gif") + R"(},"hd":{"gif":)" + rendition("b-hd.gif")
                + R"(}}},{"type":"gif","file":{"sm":{"gif":)" + rendition("c.gif") + R"(},"hd":{"gif":)"
                + rendition("c-hd.gif") + "}}}"),
            GifKind::gifs,
            Expected { { { "", "a.gif", "a-hd.gif", "gif", 1 }, { "42", "b.gif", "b-hd.gif", "gif", 1 },
                { "https://media.test/c-hd.gif", "c.gif", "c-hd.gif", "gif", 1 } } } },
        { "an http rendition drops its entry",
            page(R"({"slug":"plain","type":"gif","file":{"sm":{"gif":)" + rendition("sm.gif") + R"(},"hd":{"gif":)"
                + rendition("hd.gif", 10, 10, "http://media.test/")
                + R"(}}},{"slug":"plain-preview","type":"gif","file":{"sm":{"gif":)"
                + rendition("sm.gif", 1, 1, "http://media.test/") + R"(},"hd":{"gif":)" + rendition("hd.gif") + "}}},"
                + gifItem),
            GifKind::gifs, Expected { { { "wave", "sm.gif", "hd.gif", "gif", 2.0 } } } },
        { "a URL that does not parse drops its entry",
            page(R"({"slug":"bad","type":"gif","file":{"sm":{"gif":{"url":"https://media.test/a b%zz"}},"hd":{"gif":)"
                + rendition("hd.gif") + "}}}"),
            GifKind::gifs, Expected {} },
        { "a rendition without a URL, even in an ad",
            page(R"({"type":"ad","file":{"hd":{"gif":{"width":3}}}},)" + gifItem), GifKind::gifs, DecodingError {} },
        { "an id that is text", page(R"({"id":"42","type":"gif","file":{}})"), GifKind::gifs, DecodingError {} },
        { "has_next that is text", page("", "\"yes\""), GifKind::gifs, DecodingError {} },
        { "a message that is not a list", R"({"result":false,"errors":{"message":"bad"}})", GifKind::gifs,
            DecodingError {} },
        { "not JSON", "<html>503 Service Unavailable</html>", GifKind::gifs, DecodingError {} },
        { "a list, not an object", "[1,2]", GifKind::gifs, DecodingError {} },
    };
}

} // namespace

TEST(GifResponse, DecodesEveryCase)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        if (const auto* expected = std::get_if<Expected>(&row.outcome)) {
            GifPage decoded;
            // A throw here ends the whole test, so later rows do not run; the trace names the row
            // that failed.
            ASSERT_NO_THROW(decoded = GifResponse::decode(row.body, row.kind));
            EXPECT_EQ(decoded.hasNext, expected->hasNext);
            // Must stop on a mismatch, since the loop below uses one index for both lists.
            ASSERT_EQ(decoded.results.size(), expected->entries.size());
            for (size_t i = 0; i < decoded.results.size(); ++i) {
                const GifResult& result = decoded.results[i];
                const Entry& entry = expected->entries[i];
                EXPECT_EQ(result.id, QString::fromUtf8(entry.id)) << i;
                EXPECT_EQ(fileName(result.previewURL), QLatin1String(entry.preview)) << i;
                EXPECT_EQ(fileName(result.fullURL), QLatin1String(entry.full)) << i;
                EXPECT_EQ(result.fileExtension, QLatin1String(entry.extension)) << i;
                // Aspects such as 480 / 270 have no exact binary value, hence the tolerance.
                EXPECT_NEAR(result.aspect, entry.aspect, 1e-12) << i;
                EXPECT_EQ(result.previewURL.scheme(), QStringLiteral("https"));
            }
        } else if (const auto* failure = std::get_if<ServiceFailure>(&row.outcome)) {
            // A try block instead of EXPECT_THROW, because the kind and message of the caught
            // failure are compared too. Decoding without a throw reaches ADD_FAILURE, which
            // records the error and lets the remaining rows run.
            try {
                GifResponse::decode(row.body, row.kind);
                ADD_FAILURE() << "decoded";
            } catch (const GifSearchFailure& error) {
                EXPECT_EQ(error.kind(), GifSearchFailure::Kind::service);
                EXPECT_EQ(error.message(), QString::fromUtf8(failure->message));
            }
        } else {
            EXPECT_THROW(GifResponse::decode(row.body, row.kind), JsonError);
        }
    }
}

TEST(GifResponse, TitlesAndTheWholeResult)
{
    const GifPage decoded = GifResponse::decode(page(gifItem + "," + stickerWithoutWebp, "true"), GifKind::gifs);
    ASSERT_EQ(decoded.results.size(), 2u);
    // Compares the title and the complete URLs, which the table checks only by file name and the
    // preview's scheme.
    EXPECT_EQ(decoded.results[0],
        (GifResult { QStringLiteral("wave"), QStringLiteral("Wave"), QUrl(QStringLiteral("https://media.test/sm.gif")),
            QUrl(QStringLiteral("https://media.test/hd.gif")), QStringLiteral("gif"), 2.0 }));
    // A null and an empty QString compare equal, so either passes.
    EXPECT_EQ(decoded.results[1].title, QString()) << "a missing title is empty";
}

// What an answer other than 200 says: its first message when it is the envelope, else nothing.
TEST(GifResponse, ErrorMessagesOfOtherAnswers)
{
    // No message is nullopt, not an empty string. A message of the wrong type or a body that is
    // not JSON gives nullopt here too, whereas decode throws a JsonError for such bodies.
    const std::pair<const char*, std::optional<QString>> rows[] = {
        { R"({"result":false,"errors":{"message":["Rate limit reached."]}})", QStringLiteral("Rate limit reached.") },
        { R"({"errors":{"message":[]}})", std::nullopt },
        { R"({"errors":{"message":"not a list"}})", std::nullopt },
        { "<html>Bad gateway</html>", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [body, message] : rows)
        EXPECT_EQ(GifResponse::errorMessage(body), message) << body;
}
