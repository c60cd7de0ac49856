// The check of the GIF service's response decoding, on two fixed answers: no network and no key involved.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "GifService/GifSearchFailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tavrin::SelfTest {

namespace {

// One rendition on the service's media host; only the last path component matters to the check.
QJsonObject format(const char* fileName, int width, int height)
{
    return { { QStringLiteral("url"), QStringLiteral("https://static.klipy.com/selftest/") + QLatin1String(fileName) },
        { QStringLiteral("width"), width }, { QStringLiteral("height"), height }, { QStringLiteral("size"), 1 } };
}

// A null slug or title leaves the key out altogether instead of writing an empty value, so the
// decoder also meets entries without them.
QJsonObject item(int id, const char* slug, const char* title, const char* type, const QJsonObject& file)
{
    QJsonObject entry { { QStringLiteral("id"), id }, { QStringLiteral("type"), QLatin1String(type) },
        { QStringLiteral("file"), file } };
    if (slug)
        entry.insert(QStringLiteral("slug"), QLatin1String(slug));
    if (title)
        entry.insert(QStringLiteral("title"), QLatin1String(title));
    return entry;
}

// A page of four entries: a GIF, a sticker without an "sm" rendition, a sponsored entry and a GIF whose file
// object is empty; with "current_page" and "per_page", which the decoder ignores.
QByteArray resultsPage()
{
    // The order matters, since the checks address the first two entries by index. The sponsored
    // entry has complete renditions and so can be refused only for its type, while the last has an
    // accepted type but nothing to show.
    const QJsonArray items {
        item(1, "mind-blown", "Mind blown", "gif",
            { { QStringLiteral("hd"),
                  QJsonObject { { QStringLiteral("gif"), format("hd.gif", 480, 240) },
                      { QStringLiteral("webp"), format("hd.webp", 480, 240) } } },
                { QStringLiteral("sm"), QJsonObject { { QStringLiteral("gif"), format("sm.gif", 160, 80) } } } }),
        item(2, "cut-out", "Cut out", "sticker",
            { { QStringLiteral("hd"),
                  QJsonObject { { QStringLiteral("gif"), format("hd.gif", 300, 300) },
                      { QStringLiteral("webp"), format("hd.webp", 300, 300) } } },
                { QStringLiteral("xs"), QJsonObject { { QStringLiteral("gif"), format("xs.gif", 90, 90) } } } }),
        item(3, nullptr, nullptr, "ad",
            { { QStringLiteral("hd"), QJsonObject { { QStringLiteral("gif"), format("ad.gif", 300, 250) } } },
                { QStringLiteral("sm"), QJsonObject { { QStringLiteral("gif"), format("ad-sm.gif", 150, 125) } } } }),
        item(4, nullptr, nullptr, "gif", {}),
    };
    // The list sits two levels down, under "data" inside the outer "data", with the paging flag
    // beside it.
    const QJsonObject data { { QStringLiteral("data"), items }, { QStringLiteral("current_page"), 1 },
        { QStringLiteral("per_page"), 30 }, { QStringLiteral("has_next"), true } };
    return QJsonDocument(QJsonObject { { QStringLiteral("result"), true }, { QStringLiteral("data"), data } }).toJson();
}

// A refusal in the service's form: "result" is false and the message is an array of strings, from
// which the decoder has to recover the text.
QByteArray errorAnswer()
{
    const QJsonObject errors { { QStringLiteral("message"),
        QJsonArray { QStringLiteral("The provided API key is invalid.") } } };
    return QJsonDocument(QJsonObject { { QStringLiteral("result"), false }, { QStringLiteral("errors"), errors } })
        .toJson();
}

// Takes the part after the last slash, so "/selftest/sm.gif" gives "sm.gif". The checks tell by
// this name which rendition was chosen.
QString fileName(const QUrl& url)
{
    return url.path().section(QLatin1Char('/'), -1);
}

} // namespace

// Takes the decoder as a parameter and feeds it the same page for both kinds, so differences
// between the two results come from the requested kind alone.
void checkKlipyDecoding(const GifDecoder& decode)
{
    const QByteArray page = resultsPage();
    const GifPage gifs = decode(page, GifKind::gifs);
    if (!gifs.hasNext)
        fail(QStringLiteral("KLIPY paging was not carried through"));
    // Of the four entries the sponsored one and the empty one must drop out. This count also
    // covers the accesses to results 0 and 1 below.
    if (gifs.results.size() != 2)
        fail(QStringLiteral("expected 2 usable results, decoded %1").arg(gifs.results.size()));
    for (const GifResult& result : gifs.results) {
        if (fileName(result.fullURL).startsWith(QLatin1String("ad")))
            fail(QStringLiteral("a sponsored entry was offered as content"));
    }
    const GifResult& gif = gifs.results[0];
    // The first entry offers "hd" as GIF and as WebP; a GIF request has to take the GIF, and the
    // smaller "sm" file for the preview.
    if (fileName(gif.fullURL) != QLatin1String("hd.gif") || gif.fileExtension != QLatin1String("gif")
        || fileName(gif.previewURL) != QLatin1String("sm.gif"))
        fail(QStringLiteral("GIF renditions were not chosen in order"));
    // 480 / 240 is 2. The negated comparison also fails for a NaN, which compares false with
    // everything.
    if (!(std::abs(gif.aspect - 2) <= 0.001))
        fail(QStringLiteral("GIF aspect read as ") + number(gif.aspect));
    // The second entry has no "sm", so its preview has to come from "xs".
    if (fileName(gifs.results[1].previewURL) != QLatin1String("xs.gif"))
        fail(QStringLiteral("the preview did not fall back to a smaller rendition"));

    const GifPage stickers = decode(page, GifKind::stickers);
    // The sticker is the page's second usable entry; a decoder that loses entries for stickers fails here.
    if (stickers.results.size() < 2)
        fail(QStringLiteral("expected 2 usable sticker results, decoded %1").arg(stickers.results.size()));
    const GifResult& sticker = stickers.results[1];
    if (fileName(sticker.fullURL) != QLatin1String("hd.webp") || sticker.fileExtension != QLatin1String("webp"))
        fail(QStringLiteral("stickers should import as WebP, for their transparency"));

    // The decoder has to throw here. The pass and the return sit in the handler, so the fail after
    // it is reached only if the error answer decoded quietly.
    try {
        decode(errorAnswer(), GifKind::gifs);
    } catch (const GifSearchFailure& failure) {
        // A failure of another kind is passed on as it is, so that its own message reaches the
        // caller.
        if (failure.kind() != GifSearchFailure::Kind::service)
            throw;
        if (!failure.message().contains(QLatin1String("invalid")))
            fail(QStringLiteral("KLIPY's error message was lost: ") + failure.message());
        pass(QStringLiteral("KLIPY: GIFs and stickers decode, ads skipped, paging and errors carried"));
        return;
    }
    fail(QStringLiteral("a KLIPY error response decoded as results"));
}

} // namespace tavrin::SelfTest
