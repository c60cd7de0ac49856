/*
 * Builds the GIF client's failures through named factories, each pairing a kind with a sentence
 * for the user. The constructor hands message and detail to Error and keeps the kind, so callers
 * can branch on kind() without reading the text. Two factories also take a detail, for failures of
 * the connection; the others leave it empty.
 */
#include "GifService/GifSearchFailure.h"

namespace tavrin {

GifSearchFailure::GifSearchFailure(Kind kind, QString message, QString detail)
    : Error(std::move(message), std::move(detail))
    , m_kind(kind)
{
}

GifSearchFailure GifSearchFailure::service(const QString& message)
{
    return GifSearchFailure(Kind::service, message);
}

GifSearchFailure GifSearchFailure::httpStatus(int status)
{
    return GifSearchFailure(Kind::service, QStringLiteral("The GIF service returned HTTP %1.").arg(status));
}

GifSearchFailure GifSearchFailure::tooLarge(qint64 maxBytes)
{
    // Whole units of 1024 × 1024 bytes, rounded down by the integer division: a limit of 10485760
    // reads as 10 MB, and 1572864 as 1 MB.
    return GifSearchFailure(
        Kind::service, QStringLiteral("The GIF service sent more than %1 MB.").arg(maxBytes / (1024 * 1024)));
}

GifSearchFailure GifSearchFailure::notAPicture()
{
    return GifSearchFailure(
        Kind::service, QStringLiteral("The GIF service sent a file that is not a GIF or WebP picture."));
}

GifSearchFailure GifSearchFailure::pictureTooLarge()
{
    return GifSearchFailure(Kind::service, QStringLiteral("The GIF service sent a picture too large to show."));
}

GifSearchFailure GifSearchFailure::notConfigured()
{
    return GifSearchFailure(Kind::notConfigured, QStringLiteral("GIF search is not set up."));
}

GifSearchFailure GifSearchFailure::unreachable(const QString& detail)
{
    return GifSearchFailure(Kind::unreachable, QStringLiteral("The GIF service could not be reached."), detail);
}

GifSearchFailure GifSearchFailure::timedOut()
{
    return GifSearchFailure(Kind::timedOut, QStringLiteral("The GIF service did not answer in time."));
}

GifSearchFailure GifSearchFailure::insecure(const QString& detail)
{
    return GifSearchFailure(Kind::insecure, QStringLiteral("The connection to the GIF service is not secure."), detail);
}

} // namespace tavrin
