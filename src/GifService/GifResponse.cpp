/*
 * Turns the body of an answer into a page of usable entries, or into the service's error message.
 * Parsing comes first: each record's fromJson reads its own keys and, through the reader, the
 * records nested in it, so the whole envelope exists before decode() looks at it. convert() then
 * picks renditions entry by entry and returns none for an entry that does not serve, which leaves
 * it out without failing the page.
 */
#include "GifService/GifResponse.h"

#include "GifService/GifSearchFailure.h"
#include "Support/Json.h"

#include <algorithm>

namespace tavrin::GifResponse {

namespace {

// The records of the envelope, read whole before anything is chosen, so a malformed value anywhere fails.
struct Format {
    QString url;
    std::optional<qint64> width;
    std::optional<qint64> height;

    static Format fromJson(const JsonReader& r)
    {
        return { r.get<QString>("url"), r.getOptional<qint64>("width"), r.getOptional<qint64>("height") };
    }
};

struct Formats {
    std::optional<Format> gif;
    std::optional<Format> webp;

    static Formats fromJson(const JsonReader& r)
    {
        return { r.getOptional<Format>("gif"), r.getOptional<Format>("webp") };
    }
};

struct Sizes {
    std::optional<Formats> hd;
    std::optional<Formats> md;
    std::optional<Formats> sm;
    std::optional<Formats> xs;

    static Sizes fromJson(const JsonReader& r)
    {
        return { r.getOptional<Formats>("hd"), r.getOptional<Formats>("md"), r.getOptional<Formats>("sm"),
            r.getOptional<Formats>("xs") };
    }
};

struct Item {
    std::optional<qint64> id;
    std::optional<QString> slug;
    std::optional<QString> title;
    std::optional<QString> type;
    std::optional<Sizes> file;

    static Item fromJson(const JsonReader& r)
    {
        return { r.getOptional<qint64>("id"), r.getOptional<QString>("slug"), r.getOptional<QString>("title"),
            r.getOptional<QString>("type"), r.getOptional<Sizes>("file") };
    }
};

struct Body {
    std::optional<std::vector<Item>> data;
    std::optional<bool> hasNext;

    static Body fromJson(const JsonReader& r)
    {
        return { r.getOptional<std::vector<Item>>("data"), r.getOptional<bool>("has_next") };
    }
};

struct Errors {
    std::optional<std::vector<QString>> message;

    static Errors fromJson(const JsonReader& r) { return { r.getOptional<std::vector<QString>>("message") }; }
};

struct Envelope {
    std::optional<bool> result;
    std::optional<Body> data;
    std::optional<Errors> errors;

    static Envelope fromJson(const JsonReader& r)
    {
        return { r.getOptional<bool>("result"), r.getOptional<Body>("data"), r.getOptional<Errors>("errors") };
    }

    // The guards run from the outside in, since each level may be missing and front() needs a list
    // that is not empty.
    std::optional<QString> firstMessage() const
    {
        if (!errors || !errors->message || errors->message->empty())
            return std::nullopt;
        return errors->message->front();
    }
};

// One rendition: size and format ("sm", "gif").
using Rendition = std::pair<std::optional<Formats> Sizes::*, std::optional<Format> Formats::*>;

// The rendition's two member pointers select first the size, then the format in it. The result
// points into sizes, so it is valid only as long as the item it came from.
const Format* find(const Sizes& sizes, Rendition rendition)
{
    const std::optional<Formats>& formats = sizes.*(rendition.first);
    if (!formats)
        return nullptr;
    const std::optional<Format>& format = (*formats).*(rendition.second);
    return format ? &*format : nullptr;
}

// The first of the renditions present.
const Format* first(const Sizes& sizes, std::initializer_list<Rendition> renditions)
{
    // The order of the list is the preference: with sm missing and both xs and md present, the
    // preview list yields xs.
    for (const Rendition& rendition : renditions) {
        if (const Format* format = find(sizes, rendition))
            return format;
    }
    return nullptr;
}

// A URL the program may fetch: well formed and https.
std::optional<QUrl> secureUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<GifResult> convert(const Item& item, GifKind kind)
{
    if (!item.type || (*item.type != QLatin1String("gif") && *item.type != QLatin1String("sticker")) || !item.file)
        return std::nullopt;
    const Sizes& sizes = *item.file;
    const Format* preview
        = first(sizes, { { &Sizes::sm, &Formats::gif }, { &Sizes::xs, &Formats::gif }, { &Sizes::md, &Formats::gif } });
    if (!preview)
        return std::nullopt;
    const Format* full = nullptr;
    QString extension = QStringLiteral("gif");
    // The kind asked for decides here, not the entry's own type. The extension must follow the
    // branch taken, because a sticker may end up with a GIF when it has no WebP.
    if (kind == GifKind::stickers) {
        full = first(sizes, { { &Sizes::hd, &Formats::webp }, { &Sizes::md, &Formats::webp } });
        if (full)
            extension = QStringLiteral("webp");
        else
            full = first(sizes, { { &Sizes::hd, &Formats::gif } });
    } else {
        full = first(sizes, { { &Sizes::hd, &Formats::gif }, { &Sizes::md, &Formats::gif } });
    }
    if (!full)
        return std::nullopt;
    // The URLs are checked after the choice, with no second try: if sm.gif has an http address the
    // entry is dropped, even when xs.gif has an https one.
    const std::optional<QUrl> previewURL = secureUrl(preview->url);
    const std::optional<QUrl> fullURL = secureUrl(full->url);
    if (!previewURL || !fullURL)
        return std::nullopt;

    // A slug that is present wins even over an id. The URL, as the last resort, gives an entry
    // with neither an identity that stays the same for the same rendition.
    QString id;
    if (item.slug)
        id = *item.slug;
    else if (item.id)
        id = QString::number(*item.id);
    else
        id = fullURL->toString(QUrl::FullyEncoded);
    // A width below 0 says no more than one of 0: the picture's own aspect is taken once it is downloaded.
    const double width = double(std::max<qint64>(full->width.value_or(1), 0));
    // The lower limit of 1 keeps the division below from dividing by zero: 480 by 270 gives about
    // 1.78, while -5 by 0 becomes 0 / 1, an aspect of 0.
    const double height = double(std::max<qint64>(full->height.value_or(1), 1));
    return GifResult { id, item.title.value_or(QString()), *previewURL, *fullURL, extension, width / height };
}

} // namespace

GifPage decode(const QByteArray& body, GifKind kind)
{
    const Envelope envelope = JsonReader::parse(body).as<Envelope>();
    if (envelope.result.value_or(true) == false || !envelope.data)
        throw GifSearchFailure::service(envelope.firstMessage().value_or(QStringLiteral("The GIF service failed.")));
    GifPage page;
    // A "data" object without its inner list is an empty page, not a failure.
    if (envelope.data->data) {
        for (const Item& item : *envelope.data->data) {
            if (std::optional<GifResult> result = convert(item, kind))
                page.results.push_back(std::move(*result));
        }
    }
    // A missing flag counts as the last page, so paging stops.
    page.hasNext = envelope.data->hasNext.value_or(false);
    return page;
}

// Called for answers that already failed, so a body that is no JSON, such as a proxy's HTML page,
// must give none and let the caller fall back on the status.
std::optional<QString> errorMessage(const QByteArray& body)
{
    try {
        return JsonReader::parse(body).as<Envelope>().firstMessage();
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

} // namespace tavrin::GifResponse
