#pragma once

#include "Support/Error.h"

namespace tavrin {

// A failure of the GIF service client, with the sentence the picker shows. No sentence and no detail ever holds
// a request's URL, since the URL holds the service key.
class GifSearchFailure : public Error {
public:
    enum class Kind {
        service, // the service said no: its own message, or "The GIF service returned HTTP 503."; or what it
                 // sent cannot be used (too large, not a picture)
        notConfigured, // "GIF search is not set up.": no usable key, or no usable address of the service
        unreachable, // "The GIF service could not be reached."
        timedOut, // "The GIF service did not answer in time."
        insecure, // "The connection to the GIF service is not secure."
    };

    // The service's own message, shown as it stands.
    static GifSearchFailure service(const QString& message);
    // "The GIF service returned HTTP <status>."
    static GifSearchFailure httpStatus(int status);
    // "The GIF service sent more than <n> MB." for an answer over its size limit.
    static GifSearchFailure tooLarge(qint64 maxBytes);
    // "The GIF service sent a file that is not a GIF or WebP picture."
    static GifSearchFailure notAPicture();
    // "The GIF service sent a picture too large to show." for one whose frames are over the decoding limits.
    static GifSearchFailure pictureTooLarge();
    static GifSearchFailure notConfigured();
    // A failure of the connection; detail names what the network layer reported (never its text, which holds
    // the URL), for the log.
    static GifSearchFailure unreachable(const QString& detail = {});
    static GifSearchFailure timedOut();
    static GifSearchFailure insecure(const QString& detail = {});

    Kind kind() const { return m_kind; }

private:
    GifSearchFailure(Kind kind, QString message, QString detail = {});

    Kind m_kind;
};

} // namespace tavrin
