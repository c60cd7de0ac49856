#pragma once

#include "GifService/GifKind.h"
#include "GifService/GifResult.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin {

// The GIF service's JSON envelope, decoded:
//
//   {"result": bool, "data": {"data": [item…], "has_next": bool}, "errors": {"message": [string…]}}
//   item: {"id": integer, "slug": string, "title": string, "type": string,
//          "file": {"hd"|"md"|"sm"|"xs": {"gif"|"webp": {"url": string, "width": integer, "height": integer}}}}
//
// Every key is optional except a rendition's "url"; null counts as missing, other keys are ignored, and a value
// of the wrong type anywhere (in an entry that is dropped too) fails the whole response. Pure; any thread.
namespace GifResponse {

// The page of a successful response for the kind that was asked for. A response succeeds when "result" is true
// or missing and "data" is present; otherwise this throws GifSearchFailure::service with the first error
// message, or "The GIF service failed.". Malformed responses throw JsonError (naming the key path).
//
// Entries are kept in order when their "type" is "gif" or "sticker" (the service's sponsored entries are not)
// and their renditions serve: the preview is sm.gif, else xs.gif, else md.gif; the full rendition of a GIF
// is hd.gif, else md.gif; of a sticker hd.webp, else md.webp (WebP keeps the transparency), else hd.gif. Both
// URLs must be https, or the entry is dropped. The id is the slug when present, else the integer id, else the
// full URL; the aspect is the full rendition's width (1 when missing, at least 0) over its height (1 when
// missing, at least 1); an aspect of 0 is unknown. Entries are not de-duplicated here.
GifPage decode(const QByteArray& body, GifKind kind);

// The first error message of a body that decodes as the envelope, for answers other than 200; none otherwise.
std::optional<QString> errorMessage(const QByteArray& body);

} // namespace GifResponse

} // namespace tavrin
