// The self-test's GIF decoding check, run over the real decoder and over decoders with one fault each: every
// fault must fail the check with its own message.
#include "GifService/GifSearchFailure.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"
#include "Support/Json.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// The real decoder with its output changed by `fault`.
SelfTest::GifDecoder faulty(std::function<void(GifPage&, GifKind)> fault)
{
    // The fault is captured by copy because the returned decoder outlives this call. It runs only
    // after a decode that returned a page: when the real decoder throws on an error body, the
    // exception passes straight through and the page is never changed.
    return [fault](const QByteArray& body, GifKind kind) {
        GifPage page = GifResponse::decode(body, kind);
        fault(page, kind);
        return page;
    };
}

// Replaces the last path segment and keeps the folders before it, by the rules for relative links:
// a URL ending in "/a/hd.gif" renamed to "ad.gif" ends in "/a/ad.gif". A query on the old URL is
// not carried over.
QUrl renamed(const QUrl& url, const char* fileName)
{
    return url.resolved(QUrl(QLatin1String(fileName)));
}

// The message the check fails with (its own, or the decoder's error that ended it), or "(passed)" and the line it
// printed.
QString outcome(const SelfTest::GifDecoder& decode)
{
    // googletest allows one stdout capture at a time, so each way out of this function has to end
    // it.
    testing::internal::CaptureStdout();
    try {
        SelfTest::checkKlipyDecoding(decode);
    } catch (const Error& error) {
        // The captured text is dropped here, but the call is still needed: without it the capture
        // would stay open and the next row's CaptureStdout would abort the test program.
        testing::internal::GetCapturedStdout();
        return error.message();
    }
    return QStringLiteral("(passed) ") + QString::fromStdString(testing::internal::GetCapturedStdout()).trimmed();
}

} // namespace

TEST(KlipyDecodingCheck, PassesTheDecoderAndFailsEachFault)
{
    const struct {
        const char* name;
        SelfTest::GifDecoder decode;
        const char* message;
    } rows[] = {
        { "the decoder", GifResponse::decode,
            "(passed) ✓ KLIPY: GIFs and stickers decode, ads skipped, paging and errors carried" },
        { "keeps ads", faulty([](GifPage& page, GifKind) {
             // Copied by value before the push_back, which may move the vector's storage. One more
             // entry turns the two usable results into three, hence "decoded 3" in the expected
             // message.
             GifResult ad = page.results.back();
             ad.fullURL = renamed(ad.fullURL, "ad.gif");
             page.results.push_back(ad);
         }),
            "expected 2 usable results, decoded 3" },
        { "hd.webp for GIFs", faulty([](GifPage& page, GifKind) {
             page.results[0].fullURL = renamed(page.results[0].fullURL, "hd.webp");
             page.results[0].fileExtension = QStringLiteral("webp");
         }),
            "GIF renditions were not chosen in order" },
        { "height / width", faulty([](GifPage& page, GifKind) { page.results[0].aspect = 1 / page.results[0].aspect; }),
            "GIF aspect read as 0.5" },
        { "generic error text",
            [](const QByteArray& body, GifKind kind) {
                try {
                    return GifResponse::decode(body, kind);
                } catch (const GifSearchFailure&) {
                    // The refusal keeps its type and loses only its text, so the check still sees
                    // a GifSearchFailure and has to compare the message itself.
                    throw GifSearchFailure::service(QStringLiteral("The GIF service failed."));
                }
            },
            "KLIPY's error message was lost: The GIF service failed." },
        { "an error answer read as an empty page",
            [](const QByteArray& body, GifKind kind) {
                try {
                    return GifResponse::decode(body, kind);
                } catch (const GifSearchFailure&) {
                    // Swallows the refusal, so the check gets a page where it needs an exception.
                    // Pages that decode normally are passed on unchanged.
                    return GifPage {};
                }
            },
            "a KLIPY error response decoded as results" },
        { "fewer than two sticker results", faulty([](GifPage& page, GifKind kind) {
             // Limited to stickers so that the GIF page still passes its own count; the expected
             // message is the one for sticker results.
             if (kind == GifKind::stickers)
                 page.results.resize(1);
         }),
            "expected 2 usable sticker results, decoded 1" },
        { "throws on the entry without renditions",
            [](const QByteArray&, GifKind) -> GifPage {
                // Throws whatever the body is. The check adds nothing to such an error, so the row
                // expects the decoder's message word for word.
                throw JsonError(QStringLiteral("The key \u201chd\u201d is missing at data.data[3].file."));
            },
            "The key “hd” is missing at data.data[3].file." },
        { "no preview fallback",
            faulty([](GifPage& page, GifKind) { page.results[1].previewURL = page.results[1].fullURL; }),
            "the preview did not fall back to a smaller rendition" },
        { "paging dropped", faulty([](GifPage& page, GifKind) { page.hasNext = false; }),
            "KLIPY paging was not carried through" },
    };
    for (const auto& row : rows) {
        // The expected texts hold a tick and curly quotes as UTF-8 bytes, so they are read with
        // fromUtf8. The row name tells which decoder went wrong.
        EXPECT_EQ(outcome(row.decode), QString::fromUtf8(row.message)) << row.name;
    }
}

// An error answer that fails as something else than the service's refusal ends the check with that error.
TEST(KlipyDecodingCheck, OtherErrorsEndTheCheckUnchanged)
{
    const SelfTest::GifDecoder notConfigured = [](const QByteArray& body, GifKind kind) {
        try {
            return GifResponse::decode(body, kind);
        } catch (const GifSearchFailure&) {
            // Only the refusal is exchanged for another failure. Bodies that decode still give
            // their pages, so the check gets as far as its error answer before this is thrown.
            throw GifSearchFailure::notConfigured();
        }
    };
    EXPECT_EQ(outcome(notConfigured), QStringLiteral("GIF search is not set up."));
}
