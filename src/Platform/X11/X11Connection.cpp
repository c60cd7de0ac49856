/*
 * Opens an xcb connection and answers questions about windows by waiting for the server's replies.
 * A missing reply becomes an empty or default result, so a window that vanishes during a query is
 * an ordinary outcome and not an exception. The frame query builds on the others: it climbs to the
 * top-level window, takes its outer rectangle and trims the shadow declared on the client window.
 */
#include "Platform/X11/X11Connection.h"

#include "Platform/X11/X11Error.h"

#include <QList>
#include <cstring>
#include <xcb/xcb.h>

namespace tavrin {

Q_LOGGING_CATEGORY(x11Log, "app.tavrin.recorder.x11")

std::unique_ptr<X11Connection> X11Connection::open()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    const QString name = qEnvironmentVariable("DISPLAY");
    // xcb_connect returns an object even when it fails, and that object too must be released with
    // xcb_disconnect before the throw.
    if (const int error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        throw X11Error(X11Error::Kind::NoDisplay,
            QStringLiteral("cannot connect to DISPLAY '%1' (xcb error %2)").arg(name, QString::number(error)));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display name chooses the screen: for ":0.1" screenNumber is 1 and the loop steps once.
    // Running out of screens leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        throw X11Error(X11Error::Kind::NoDisplay, QStringLiteral("DISPLAY '%1' names no screen").arg(name));
    }
    std::unique_ptr<X11Connection> result(new X11Connection);
    result->m_connection = connection;
    result->m_root = screens.data->root;
    result->m_rootDepth = screens.data->root_depth;
    result->m_rootVisual = screens.data->root_visual;
    result->m_screenNumber = screenNumber;
    return result;
}

X11Connection::~X11Connection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QSize X11Connection::rootSize() const
{
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

uint32_t X11Connection::atom(const char* name) const
{
    {
        // The lock is not held over the round trip below, so two threads may both ask for one
        // name; the server gives both the same atom and emplace keeps the first entry.
        std::lock_guard lock(m_atomsLock);
        if (auto found = m_atoms.find(name); found != m_atoms.end())
            return found->second;
    }
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    const uint32_t value = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
    // A failed request is not cached, so the next call asks again.
    if (value != XCB_ATOM_NONE) {
        std::lock_guard lock(m_atomsLock);
        m_atoms.emplace(name, value);
    }
    return value;
}

std::optional<X11Property> X11Connection::property(uint32_t window, uint32_t property, uint32_t type) const
{
    // 4 MiB is far above any property the layer reads (titles, class names, window lists, resources).
    constexpr uint32_t maxLongs = 1u << 20;
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, property, type ? type : static_cast<uint32_t>(XCB_GET_PROPERTY_TYPE_ANY), 0,
                         maxLongs),
        nullptr));
    // When the property exists with a type other than the one asked for, the server returns its
    // real type and no data. That passes here as an empty value, so callers must check format and
    // size before reading.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    X11Property result;
    result.type = reply->type;
    result.format = reply->format;
    result.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
    return result;
}

double desktopScaleFromResources(const QByteArray& resources)
{
    for (const QByteArray& line : resources.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi")
            continue;
        bool ok = false;
        const double dpi = line.mid(colon + 1).trimmed().toDouble(&ok);
        // The first usable number wins: 144 gives 1.5, while 72 gives 0.75 and is raised to 1. A
        // value that does not parse or is not positive is passed over.
        if (ok && dpi > 0)
            return std::max(1.0, dpi / 96.0);
    }
    return 1.0;
}

double X11Connection::desktopScale() const
{
    const auto resources = property(m_root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING);
    return resources ? desktopScaleFromResources(resources->data) : 1.0;
}

uint32_t X11Connection::topLevelOf(uint32_t window) const
{
    // Reparenting window managers put each client in a frame; a few nest it deeper, so walk up to the root.
    for (int depth = 0; depth < 32; ++depth) {
        XcbPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return 0;
        // The root has no parent, so asking about the root returns the root itself.
        if (tree->parent == m_root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return window;
}

std::optional<QRect> X11Connection::outerRect(uint32_t window) const
{
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    auto geometryCookie = xcb_get_geometry(m_connection, window);
    auto translateCookie = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    XcbPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(m_connection, translateCookie, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    // Translation gives the origin inside the border; the outer rectangle starts one border width before it.
    const int border = geometry->border_width;
    // With a border of 2 and an 800 by 600 window whose inside starts at (102, 52), this gives 804
    // by 604 at (100, 50).
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

std::optional<QRect> X11Connection::frameRect(uint32_t window) const
{
    const uint32_t topLevel = topLevelOf(window);
    if (!topLevel)
        return std::nullopt;
    std::optional<QRect> rect = outerRect(topLevel);
    if (!rect)
        return std::nullopt;
    // Client-side decorated windows draw their shadow inside the window and declare its size (left, right,
    // top, bottom); the shadow is not part of what the user calls the window.
    if (const auto extents = property(window, atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        extents && extents->format == 32 && extents->data.size() >= 16) {
        uint32_t e[4];
        std::memcpy(e, extents->data.constData(), sizeof e);
        // adjusted takes left, top, right, bottom, hence the swapped indices. Extents 26, 26, 23,
        // 29 cut a 1052 by 852 rectangle at (100, 100) to 1000 by 800 at (126, 123).
        const QRect inner = rect->adjusted(int(e[0]), int(e[2]), -int(e[1]), -int(e[3]));
        // Extents that would leave nothing are ignored, and the full outer rectangle stands.
        if (inner.isValid())
            rect = inner;
    }
    return rect;
}

bool X11Connection::broken() const
{
    return xcb_connection_has_error(m_connection) != 0;
}

void X11Connection::throwIfBroken() const
{
    if (const int error = xcb_connection_has_error(m_connection))
        throw X11Error(X11Error::Kind::ConnectionLost, QStringLiteral("xcb error %1").arg(error));
}

} // namespace tavrin
