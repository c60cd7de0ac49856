/*
 * Ties each kind of X11 failure to one fixed sentence for the user. The constructor hands that
 * sentence to the base class together with the detail given by the throwing code.
 */
#include "Platform/X11/X11Error.h"

namespace tavrin {

X11Error::X11Error(Kind kind, QString detail)
    : Error(sentence(kind), std::move(detail))
    , m_kind(kind)
{
}

QString X11Error::sentence(Kind kind)
{
    // Without a default case, a compiler can warn when a new Kind has no sentence here.
    switch (kind) {
    case Kind::NoDisplay:
        return QStringLiteral("Tavrin cannot reach the X11 display.");
    case Kind::MissingExtension:
        return QStringLiteral("The X server lacks a feature that screen recording needs.");
    case Kind::UnsupportedScreen:
        return QStringLiteral("The screen uses a colour format that Tavrin cannot record.");
    case Kind::ConnectionLost:
        return QStringLiteral("The connection to the X11 display was lost.");
    case Kind::WindowNotRepainted:
        return QStringLiteral("The window did not redraw its covered part in time. Bring it to the front and try "
                              "again.");
    }
    return {};
}

} // namespace tavrin
