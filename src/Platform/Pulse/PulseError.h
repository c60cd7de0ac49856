#pragma once

#include "Support/Error.h"

namespace tavrin {

// A failure of the PulseAudio layer. message() is the sentence for the user; detail() holds libpulse's own
// text (pa_strerror) for the log.
class PulseError : public Error {
public:
    enum class Kind {
        ConnectFailed,  // no sound server answered
        NoOutput,       // no default sink, so there is no system audio to record
        SourceNotFound, // the chosen source does not exist (any more)
        StreamFailed,   // the server refused or ended the recording stream
    };

    explicit PulseError(Kind kind, QString detail = {});

    Kind kind() const noexcept { return m_kind; }
    static QString sentence(Kind kind);

private:
    Kind m_kind;
};

} // namespace tavrin
