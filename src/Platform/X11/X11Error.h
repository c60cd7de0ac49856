#pragma once

#include "Support/Error.h"

namespace tavrin {

// A failure of the X11 layer. message() is the sentence for the user; detail() says what the server or the
// library reported (display name, extension, error code) for the log.
class X11Error : public Error {
public:
    enum class Kind {
        NoDisplay,         // no X server reachable through $DISPLAY
        MissingExtension,  // the server lacks an extension this operation needs
        UnsupportedScreen, // a pixel format the grabs cannot read (not 24/32-bit true colour)
        ConnectionLost,    // the server went away while in use
        WindowNotRepainted, // a window's program did not draw what another window hid in time for a window grab
    };

    explicit X11Error(Kind kind, QString detail = {});

    Kind kind() const noexcept { return m_kind; }
    static QString sentence(Kind kind);

private:
    Kind m_kind;
};

} // namespace tavrin
