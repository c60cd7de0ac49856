// The GIF service's answers, as any server reachable at the configured address may send them: a page body
// decoded for either kind, and the error message of a refusal. A decode either gives a page or throws
// GifSearchFailure or JsonError; what it gives must keep its promises: https addresses only, a rendition of a
// format the picker inserts, a usable aspect.

#include "FuzzSupport.h"

#include "GifService/GifResponse.h"
#include "GifService/GifSearchFailure.h"
#include "Support/Json.h"

#include <cmath>

using namespace tavrin;

namespace {

void checkPage(const GifPage& page)
{
    for (const GifResult& result : page.results) {
        if (result.previewURL.scheme() != QLatin1String("https") || result.fullURL.scheme() != QLatin1String("https"))
            fuzz::fail(QStringLiteral("an entry's address is not https: %1, %2")
                           .arg(result.previewURL.toString(), result.fullURL.toString()));
        if (result.fileExtension != QLatin1String("gif") && result.fileExtension != QLatin1String("webp"))
            fuzz::fail(QStringLiteral("an entry's rendition is \u201c%1\u201d").arg(result.fileExtension));
        // 0 is an unknown aspect, which the download replaces by the picture's own.
        if (!std::isfinite(result.aspect) || !(result.aspect >= 0))
            fuzz::fail(QStringLiteral("an entry's aspect is %1").arg(result.aspect));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const GifKind kind : { GifKind::gifs, GifKind::stickers }) {
        try {
            checkPage(GifResponse::decode(body, kind));
        } catch (const GifSearchFailure&) {
        } catch (const JsonError&) {
        }
    }
    (void)GifResponse::errorMessage(body);
    return 0;
}
