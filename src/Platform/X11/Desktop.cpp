/*
 * Answers questions about monitors and windows with blocking X requests over one connection, then
 * divides root pixels by the desktop scale to get points. The window lists begin with an ordered
 * list of ids and hand each id to describe(), which gathers title, process, state, opacity and
 * frame in separate requests. A window can vanish between two of those requests, so a missing
 * answer leaves its field at the default, and a frame that is not valid marks the window as gone.
 * The list calls run throwIfBroken() after reading the ids, so that a lost connection does not
 * pass for an empty desktop.
 */
#include "Platform/X11/Desktop.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Error.h"

#include <QFile>
#include <cstring>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace tavrin {

namespace {

// X resource ids have their top three bits clear, so a name atom with this bit set cannot equal an
// output's id.
constexpr uint32_t kOutputlessMonitorBit = 0x80000000u;
constexpr uint32_t kIconicState = 3; // ICCCM WM_STATE

QRectF toPoints(const QRect& pixels, double scale)
{
    return QRectF(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
}

// An absent property and one in another format both give an empty list, so callers test only for
// emptiness. Atoms and window ids are read through here too, being 32 bits wide as well.
QList<uint32_t> cardinals(const std::optional<X11Property>& property)
{
    QList<uint32_t> values;
    if (!property || property->format != 32)
        return values;
    // The division drops trailing bytes that do not fill a value: 10 bytes give 2 values, and 8
    // bytes are copied.
    values.resize(property->data.size() / 4);
    std::memcpy(values.data(), property->data.constData(), size_t(values.size()) * 4);
    return values;
}

QString atomName(xcb_connection_t* c, uint32_t atom)
{
    XcbPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

bool hasRandrMonitors(xcb_connection_t* c)
{
    // Presence is checked first because xcb shuts the connection down when a request is sent for
    // an extension the server lacks.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (!extension || !extension->present)
        return false;
    XcbPtr<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // Monitors came with RandR 1.5: a server answering 1.4 fails here, 1.5 and 2.0 pass.
    return version && (version->major_version > 1 || version->minor_version >= 5);
}

WindowInfo describe(const X11Connection& x, uint32_t id, double scale)
{
    WindowInfo info;
    info.id = id;
    const uint32_t utf8 = x.atom("UTF8_STRING");
    // An empty _NET_WM_NAME counts as missing. WM_NAME is then decoded by its own type, and
    // whatever is not UTF8_STRING is read as Latin-1.
    if (const auto name = x.property(id, x.atom("_NET_WM_NAME"), utf8); name && !name->data.isEmpty())
        info.title = QString::fromUtf8(name->data);
    else if (const auto legacy = x.property(id, XCB_ATOM_WM_NAME))
        info.title = legacy->type == utf8 ? QString::fromUtf8(legacy->data) : QString::fromLatin1(legacy->data);

    if (const QList<uint32_t> pid = cardinals(x.property(id, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL));
        !pid.isEmpty())
        info.processId = pid.first();
    // WM_CLASS holds two NUL-terminated strings, instance then class; the class names the application.
    if (const auto wmClass = x.property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        const QList<QByteArray> parts = wmClass->data.split('\0');
        // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part, so index 1 is the
        // class. A value without any NUL gives one part and is passed over.
        if (parts.size() >= 2)
            info.applicationName = QString::fromLocal8Bit(parts[1]);
    }
    // If the process has ended, the file does not open and the name stays empty. The kernel cuts
    // this name to 15 characters and ends it with a newline, which trimmed() removes.
    if (info.applicationName.isEmpty() && info.processId > 0) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(info.processId));
        if (comm.open(QIODevice::ReadOnly))
            info.applicationName = QString::fromLocal8Bit(comm.readAll().trimmed());
    }

    const QList<uint32_t> states = cardinals(x.property(id, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM));
    const QList<uint32_t> wmState = cardinals(x.property(id, x.atom("WM_STATE")));
    info.minimized = states.contains(x.atom("_NET_WM_STATE_HIDDEN"))
                     || (!wmState.isEmpty() && wmState.first() == kIconicState);

    // Zero when no top-level ancestor was found; the loop below then ignores that holder, and
    // onScreen stays false.
    const uint32_t topLevel = x.topLevelOf(id);
    // Compositors read the opacity from the frame, to which window managers copy the client's.
    for (const uint32_t holder : {id, topLevel}) {
        const QList<uint32_t> opacity = cardinals(x.property(holder, x.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL));
        if (holder && !opacity.isEmpty()) {
            // The full 32-bit range maps to 0 to 1, so 0x7fffffff comes out as about 0.5.
            info.opacity = opacity.first() / double(0xffffffffu);
            break;
        }
    }
    if (const auto frame = x.frameRect(id))
        info.frame = toPoints(*frame, scale);
    if (topLevel) {
        // The map state is asked of the top-level ancestor, so a client inside an unmapped frame
        // is not on screen. The minimized test is separate because a compositing manager may keep
        // a minimized window mapped.
        XcbPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            x.get(), xcb_get_window_attributes(x.get(), topLevel), nullptr));
        info.onScreen = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !info.minimized;
    }
    return info;
}

bool isDesktopOrPanel(const X11Connection& x, uint32_t id)
{
    // A window may list several types in order of preference; one match anywhere in the list is
    // enough.
    const QList<uint32_t> types = cardinals(x.property(id, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM));
    return types.contains(x.atom("_NET_WM_WINDOW_TYPE_DESKTOP")) || types.contains(x.atom("_NET_WM_WINDOW_TYPE_DOCK"));
}

// The mapped children of the root, bottom to top: those a window manager could manage, or the
// override-redirect ones that bypass it.
QList<uint32_t> topLevelsBottomToTop(const X11Connection& x, bool overrideRedirect = false)
{
    QList<uint32_t> result;
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        XcbPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), children[i]), nullptr));
        // A child destroyed since the tree was read has no reply and is skipped. Input-only
        // windows are left out because they never show pixels.
        if (attributes && bool(attributes->override_redirect) == overrideRedirect
            && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT
            && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            result.append(children[i]);
    }
    return result;
}

} // namespace

Desktop::Desktop()
    : m_connection(X11Connection::open())
{
}

// Defined here, where X11Connection is complete, because the header only forward-declares it and
// unique_ptr needs the full type to delete it.
Desktop::~Desktop() = default;

double Desktop::scale() const
{
    return m_connection->desktopScale();
}

QList<DisplayInfo> Desktop::displays() const
{
    xcb_connection_t* c = m_connection->get();
    const double s = scale();
    QList<DisplayInfo> result;
    if (hasRandrMonitors(c)) {
        // The final 1 asks for active monitors only.
        XcbPtr<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, m_connection->root(), 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* monitor = it.data;
                DisplayInfo display;
                display.id = xcb_randr_monitor_info_outputs_length(monitor) > 0
                                 ? xcb_randr_monitor_info_outputs(monitor)[0]
                                 : (monitor->name | kOutputlessMonitorBit);
                display.name = atomName(c, monitor->name);
                const QRect pixels(monitor->x, monitor->y, monitor->width, monitor->height);
                display.frame = toPoints(pixels, s);
                display.pixelSize = pixels.size();
                display.scale = s;
                display.primary = monitor->primary;
                result.append(display);
            }
        }
    }
    if (result.isEmpty()) {
        const QSize size = m_connection->rootSize();
        m_connection->throwIfBroken();
        result.append({0, QStringLiteral("screen"), toPoints(QRect(QPoint(), size), s), size, s, true});
    }
    return result;
}

QList<WindowInfo> Desktop::windowsFrontToBack() const
{
    const X11Connection& x = *m_connection;
    const double s = scale();
    QList<uint32_t> stacking = cardinals(x.property(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW));
    if (stacking.isEmpty())
        stacking = topLevelsBottomToTop(x);
    x.throwIfBroken();
    QList<WindowInfo> result;
    // Both sources run bottom to top, so walking backwards puts the topmost first: 5, 7, 9 is
    // reported as 9, 7, 5.
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        if (isDesktopOrPanel(x, *it))
            continue;
        WindowInfo info = describe(x, *it, s);
        // Drops windows that closed after the list was read.
        if (info.frame.isValid())
            result.append(info);
    }
    return result;
}

bool Desktop::listsStacking() const
{
    const X11Connection& x = *m_connection;
    const bool listed = x.property(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW).has_value();
    x.throwIfBroken();
    return listed;
}

QList<WindowInfo> Desktop::windowsBypassingManager() const
{
    const X11Connection& x = *m_connection;
    const double s = scale();
    // No type filter follows, so a panel that bypasses the manager is reported here although
    // windowsFrontToBack() leaves panels out.
    const QList<uint32_t> bottomToTop = topLevelsBottomToTop(x, true);
    x.throwIfBroken();
    QList<WindowInfo> result;
    for (auto it = bottomToTop.crbegin(); it != bottomToTop.crend(); ++it) {
        WindowInfo info = describe(x, *it, s);
        if (info.frame.isValid())
            result.append(info);
    }
    return result;
}

std::optional<WindowInfo> Desktop::window(uint32_t id) const
{
    WindowInfo info = describe(*m_connection, id, scale());
    if (!info.frame.isValid())
        return std::nullopt;
    return info;
}

std::optional<QRectF> Desktop::windowFrame(uint32_t id) const
{
    // Goes straight to the frame instead of through describe(), which saves the requests for
    // title, state and opacity.
    const std::optional<QRect> frame = m_connection->frameRect(id);
    if (!frame)
        return std::nullopt;
    return toPoints(*frame, scale());
}

} // namespace tavrin
