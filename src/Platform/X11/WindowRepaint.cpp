#include "Platform/X11/WindowRepaint.h"

#include "Support/Clock.h"

#include <algorithm>
#include <poll.h>
#include <vector>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace tavrin {

namespace {

// How long nothing more is drawn before a repaint counts as done: after every waited-for window drew, and after
// only some did (a window that asked for exposures may draw nothing of its own where it was hidden).
constexpr double kQuietSeconds = 0.05;
constexpr double kPartlyQuietSeconds = 0.3;
// A window holds no more windows than this (a frame, a toolkit's widgets); the rest are not waited for.
constexpr size_t kMostWindows = 1024;

// A window inside the redirected one whose program repaints on exposure, and where it shows of what was hidden.
struct Repainter {
    QRegion region; // root pixels
    bool drawn = false;
};

struct Visited {
    uint32_t window;
    QRect rect;      // inside the border, root pixels
    QRegion shows;   // of rect: what no child covers, within the ancestors
    bool listens;    // asked for exposures
};

// The windows inside topLevel (it included) that asked for exposures and show in part of hidden, each with that
// part: the windows the exposure that redirection brings makes their programs draw. Level by level, each level's
// requests sent before any reply is read.
std::vector<Repainter> repaintersIn(xcb_connection_t* c, uint32_t topLevel, const QRegion& hidden)
{
    struct Asked {
        uint32_t window;
        QPoint parentInside; // the parent's inside corner, root pixels
        QRect clip;          // the parent's inside within its ancestors
        qsizetype parent;    // index into visited, -1 for topLevel
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_query_tree_cookie_t tree;
    };
    const auto ask = [c](uint32_t window, QPoint parentInside, QRect clip, qsizetype parent) {
        return Asked {window, parentInside, clip, parent, xcb_get_window_attributes(c, window),
            xcb_get_geometry(c, window), xcb_query_tree(c, window)};
    };
    // The top-level's position comes from its geometry, relative to the root at (0, 0).
    const QRect everywhere(-32768, -32768, 65536, 65536);
    std::vector<Asked> level {ask(topLevel, QPoint(), everywhere, -1)};
    std::vector<Visited> visited;
    while (!level.empty() && visited.size() < kMostWindows) {
        std::vector<Asked> next;
        for (const Asked& asked : level) {
            XcbPtr<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, asked.attributes, nullptr));
            XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, asked.geometry, nullptr));
            XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, asked.tree, nullptr));
            if (!attributes || !geometry || !tree || attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
                continue;
            const int border = geometry->border_width;
            const QPoint outer = asked.parentInside + QPoint(geometry->x, geometry->y);
            const QRect rect = QRect(outer + QPoint(border, border), QSize(geometry->width, geometry->height));
            if (asked.parent >= 0)
                visited[size_t(asked.parent)].shows
                    -= QRect(outer, QSize(geometry->width + 2 * border, geometry->height + 2 * border));
            const QRect clip = rect.intersected(asked.clip);
            visited.push_back({asked.window, rect, QRegion(clip),
                (attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE) != 0});
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int i = 0; i < count && next.size() < kMostWindows; ++i)
                next.push_back(ask(children[i], rect.topLeft(), clip, qsizetype(visited.size() - 1)));
        }
        level = std::move(next);
    }
    for (const Asked& asked : level) { // left unread past the bound
        xcb_discard_reply(c, asked.attributes.sequence);
        xcb_discard_reply(c, asked.geometry.sequence);
        xcb_discard_reply(c, asked.tree.sequence);
    }
    std::vector<Repainter> repainters;
    for (const Visited& window : visited)
        if (const QRegion part = window.shows & hidden; window.listens && !part.isEmpty())
            repainters.push_back({part, false});
    return repainters;
}

} // namespace

WindowRepaint::WindowRepaint(X11Connection& x)
    : m_x(x)
{
    xcb_connection_t* c = x.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!extension || !extension->present)
        return;
    XcbPtr<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (version)
        m_damageEvents = extension->first_event;
}

bool WindowRepaint::redirect(uint32_t topLevel, const QRegion& hidden, double timeoutSeconds,
    const std::function<void(XcbPtr<void>)>& otherEvents)
{
    xcb_connection_t* c = m_x.get();
    std::vector<Repainter> repainters;
    if (m_damageEvents && !hidden.isEmpty())
        repainters = repaintersIn(c, topLevel, hidden);
    if (repainters.empty()) {
        xcb_composite_redirect_window(c, topLevel, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        return true;
    }

    // The server paints the backgrounds of the exposed windows while it redirects; that is not the programs'
    // repaint. With the server held, every report of that painting comes before the reply to the request after
    // the redirect, and no program draws in between.
    const uint32_t damage = xcb_generate_id(c);
    xcb_grab_server(c);
    xcb_damage_create(c, damage, topLevel, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_composite_redirect_window(c, topLevel, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_ungrab_server(c);
    xcb_flush(c);
    const auto damageOf = [&](const xcb_generic_event_t& event) -> const xcb_damage_notify_event_t* {
        const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(&event);
        return (event.response_type & 0x7f) == m_damageEvents + XCB_DAMAGE_NOTIFY && notify->damage == damage
            ? notify
            : nullptr;
    };
    while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(c)) {
        XcbPtr<xcb_generic_event_t> event(raw);
        if (!damageOf(*event))
            otherEvents(XcbPtr<void>(event.release()));
    }

    // Reports give rectangles inside the top-level's border.
    XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, topLevel), nullptr));
    const QPoint inside = geometry ? QPoint(geometry->x + geometry->border_width, geometry->y + geometry->border_width)
                                   : QPoint();
    const double start = monotonicSeconds();
    double lastDrawn = -1;
    bool repainted = false;
    for (;;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            XcbPtr<xcb_generic_event_t> event(raw);
            const xcb_damage_notify_event_t* notify = damageOf(*event);
            if (!notify) {
                otherEvents(XcbPtr<void>(event.release()));
                continue;
            }
            const QRect area = QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height)
                                   .translated(inside);
            for (Repainter& repainter : repainters) {
                if (repainter.region.intersects(area)) {
                    repainter.drawn = true;
                    lastDrawn = monotonicSeconds();
                }
            }
        }
        if (xcb_connection_has_error(c))
            break;
        const double now = monotonicSeconds();
        const bool all = std::all_of(
            repainters.begin(), repainters.end(), [](const Repainter& repainter) { return repainter.drawn; });
        if (lastDrawn >= 0 && now - lastDrawn >= (all ? kQuietSeconds : kPartlyQuietSeconds)) {
            repainted = true;
            break;
        }
        if (now - start >= timeoutSeconds) {
            // A window that goes on drawing (a film, an animation) never falls quiet: it drew what was hidden.
            repainted = all;
            break;
        }
        pollfd socket {xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&socket, 1, 10);
    }
    xcb_damage_destroy(c, damage);
    xcb_flush(c);
    return repainted;
}

} // namespace tavrin
