#include "Platform/X11/ScreenGrabber.h"

#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/WindowRepaint.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Error.h"
#include "Support/Clock.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xcb.h>

namespace tavrin {

namespace {

bool extensionPresent(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// True when pixels of this depth are 32 bits in memory and the root visual is 8-bit B G R in that order.
bool readableFormat(const xcb_setup_t* setup, uint8_t depth)
{
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    return false;
}

bool bgrVisual(const X11Connection& x)
{
    const xcb_setup_t* setup = xcb_get_setup(x.get());
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        if (screens.data->root != x.root())
            continue;
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == x.rootVisual())
                    return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00
                           && visuals.data->blue_mask == 0xff;
    }
    return false;
}

QRect toPixels(const QRectF& points, double scale)
{
    const int left = int(std::lround(points.left() * scale));
    const int top = int(std::lround(points.top() * scale));
    const int right = int(std::lround(points.right() * scale));
    const int bottom = int(std::lround(points.bottom() * scale));
    return QRect(left, top, right - left, bottom - top);
}

QRectF toPoints(const QRect& pixels, double scale)
{
    return QRectF(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
}

// Grabs of at most this many frames alive at once read straight into a shared-memory segment of their own,
// which the frame's image then shows; more (a consumer that keeps frames) are copied into images of their own.
// A recording keeps a few alive: the stream's queue, the one being delivered, the one being grabbed.
constexpr int kMaxFrameSegments = 8;

// Sets the top byte of every pixel: depth-24 pixels leave it undefined, and the frame promises alpha 0xff.
void makeOpaque(uint8_t* pixels, size_t pixelCount)
{
    const size_t pairs = pixelCount / 2;
    auto* words = reinterpret_cast<uint64_t*>(pixels); // segments are page-aligned
    for (size_t i = 0; i < pairs; ++i)
        words[i] |= 0xff000000ff000000ull;
    if (pixelCount % 2)
        pixels[pixelCount * 4 - 1] = 0xff;
}

// Shared-memory segments that frames show directly. A segment is attached to the grabber's connection and
// marked for removal at once, so it goes away with its last detach; the server detaches all of them when the
// connection closes. A frame's image returns its segment here when the last copy of the image goes, on
// whichever thread that happens; after the grabber closed the pool, the segment is unmapped instead.
struct FrameSegmentPool {
    struct Segment {
        std::shared_ptr<FrameSegmentPool> pool;
        uint32_t id = 0; // the server's name for it
        uint8_t* address = nullptr;
        size_t size = 0;
    };

    std::mutex lock;
    std::vector<Segment*> spare; // guarded by lock: attached, shown by no frame
    int alive = 0;               // guarded by lock: segments mapped, spare or in frames
    bool closed = false;         // guarded by lock

    static void giveBack(void* info)
    {
        auto* segment = static_cast<Segment*>(info);
        const std::shared_ptr<FrameSegmentPool> pool = std::move(segment->pool);
        std::lock_guard guard(pool->lock);
        if (!pool->closed) {
            segment->pool = pool;
            pool->spare.push_back(segment);
            return;
        }
        --pool->alive;
        shmdt(segment->address);
        delete segment;
    }
};

struct TopLevel {
    uint32_t id = 0;
    QRect rect; // outer rectangle in root pixels
    uint8_t depth = 0;
    bool viewable = false;
};

// A child of the root as the grabber knows it from the root's notifications.
struct TrackedWindow {
    QRect rect; // outer rectangle in root pixels
    int border = 0;
    bool mapped = false;
    bool inputOnly = false;
    bool known = false;             // geometry and state read; false after a reparent onto the root
    std::optional<bool> excluded;   // decided when first needed after each map
    std::optional<QRegion> shape;   // excluded windows: the bounding shape in root pixels, read when first needed
    // Windows that are not left out: the left-out windows another program holds inside this one (a tray host's
    // panel holds the tray icon), found when first needed after each map or reparenting.
    std::optional<std::vector<uint32_t>> embedded;
};

// Whether the event came before the request with this sequence number (sequence numbers wrap).
bool before(const xcb_generic_event_t& event, uint32_t sequence)
{
    return int32_t(event.full_sequence - sequence) < 0;
}

// How long the place a left-out window moved away from, or unmapped from, is still rebuilt: a compositing manager
// (and the server's own automatic compositing) shows the window there until it has drawn the screen again.
constexpr double kLeftBehindSeconds = 0.5;

} // namespace

struct ScreenGrabber::Private {
    std::unique_ptr<X11Connection> x;
    bool composite = false;
    bool shm = false;
    uint32_t segment = 0;
    uint8_t* shmAddress = nullptr;
    size_t shmSize = 0;
    uint8_t shapeEvents = 0; // the Shape extension's first event; 0 without it
    uint8_t xfixesEvents = 0; // the XFixes extension's first event; 0 without it
    uint32_t lastSequence = 0; // of the last request that read the root's pixels

    // What is left out, and the root's children as followed through its notifications while anything is.
    QList<uint32_t> excluded;
    std::optional<int64_t> excludedProcess;
    bool tracking = false;
    std::unordered_map<uint32_t, TrackedWindow> tracked;
    std::deque<XcbPtr<xcb_generic_event_t>> pendingEvents; // read from the connection, not yet applied
    std::deque<std::pair<double, QRegion>> leftBehind;     // where left-out windows were, and since when
    // What the desktop's background comes from, while tracking read when first needed after a change.
    std::optional<DesktopBackground::Source> background;
    bool redirectedSubwindows = false;
    std::unique_ptr<WindowRepaint> repaint; // made for the first window grab that redirects
    std::shared_ptr<FrameSegmentPool> frameSegments = std::make_shared<FrameSegmentPool>();

    ~Private()
    {
        // A grabber whose connection could not be opened has nothing of the server's to give back.
        if (!x)
            return;
        releaseShm();
        std::lock_guard guard(frameSegments->lock);
        frameSegments->closed = true;
        for (FrameSegmentPool::Segment* segment : frameSegments->spare) {
            xcb_shm_detach(x->get(), segment->id);
            shmdt(segment->address);
            delete segment;
        }
        frameSegments->spare.clear();
        xcb_flush(x->get());
    }

    // A new segment of bytes attached to the server, or nothing (shared memory given up for good when the
    // server cannot attach one, e.g. because it runs on another machine or in another IPC namespace).
    std::optional<std::pair<uint32_t, uint8_t*>> attachSegment(size_t bytes)
    {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) {
            shm = false;
            return std::nullopt;
        }
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            shm = false;
            return std::nullopt;
        }
        const uint32_t name = xcb_generate_id(x->get());
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(x->get(), xcb_shm_attach_checked(x->get(), name, id, 0)));
        // Marked for removal at once: the segment goes away with the last detach, also after a crash.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            shmdt(address);
            qCInfo(x11Log) << "MIT-SHM attach failed; grabbing through plain GetImage";
            shm = false;
            return std::nullopt;
        }
        return std::make_pair(name, static_cast<uint8_t*>(address));
    }

    // A segment of at least bytes that no frame shows, or nothing when shared memory is out or too many frames
    // are alive; the caller hands it to a frame's image (cleanup FrameSegmentPool::giveBack) or gives it back.
    FrameSegmentPool::Segment* takeFrameSegment(size_t bytes)
    {
        if (!shm)
            return nullptr;
        FrameSegmentPool& pool = *frameSegments;
        {
            std::lock_guard guard(pool.lock);
            while (!pool.spare.empty()) {
                FrameSegmentPool::Segment* segment = pool.spare.back();
                pool.spare.pop_back();
                if (segment->size >= bytes)
                    return segment;
                // Left from a larger area; not worth keeping.
                --pool.alive;
                xcb_shm_detach(x->get(), segment->id);
                shmdt(segment->address);
                delete segment;
            }
            if (pool.alive >= kMaxFrameSegments)
                return nullptr;
            ++pool.alive;
        }
        const auto attached = attachSegment(bytes);
        if (!attached) {
            std::lock_guard guard(pool.lock);
            --pool.alive;
            return nullptr;
        }
        return new FrameSegmentPool::Segment { frameSegments, attached->first, attached->second, bytes };
    }

    // Grabs the root rectangle `source` straight into a segment that the returned image shows (Format_RGB32,
    // opaque). A null image when no segment is free or the server refused.
    // Reads source (drawable coordinates) straight into a frame segment, which the image returned then shows: no
    // copy, and no new image of several megabytes each frame. A null image when no segment is free or the server
    // refused; the caller then reads into an image of its own.
    QImage grabIntoSegment(uint32_t drawable, const QRect& source, bool opaque)
    {
        const size_t bytes = size_t(source.width()) * size_t(source.height()) * 4;
        FrameSegmentPool::Segment* segment = takeFrameSegment(bytes);
        if (!segment)
            return {};
        xcb_connection_t* c = x->get();
        const xcb_shm_get_image_cookie_t cookie
            = xcb_shm_get_image(c, drawable, int16_t(source.x()), int16_t(source.y()), uint16_t(source.width()),
                uint16_t(source.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0);
        lastSequence = cookie.sequence;
        XcbPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, nullptr));
        if (!reply) {
            FrameSegmentPool::giveBack(segment);
            return {};
        }
        if (opaque)
            makeOpaque(segment->address, bytes / 4);
        return QImage(segment->address, source.width(), source.height(), qsizetype(source.width()) * 4,
            opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied, &FrameSegmentPool::giveBack, segment);
    }

    void releaseShm()
    {
        if (!shmAddress)
            return;
        xcb_shm_detach(x->get(), segment);
        xcb_flush(x->get());
        shmdt(shmAddress);
        shmAddress = nullptr;
        shmSize = 0;
    }

    // A segment of at least bytes; false (and shared memory given up for good) when the server cannot
    // attach one, e.g. because it runs on another machine or in another IPC namespace.
    bool ensureShm(size_t bytes)
    {
        if (!shm)
            return false;
        if (shmAddress && shmSize >= bytes)
            return true;
        releaseShm();
        const auto attached = attachSegment(bytes);
        if (!attached)
            return false;
        segment = attached->first;
        shmAddress = attached->second;
        shmSize = bytes;
        return true;
    }

    // Reads source (drawable coordinates) into image at `at`; false when the server refused (the drawable
    // went away, or the rectangle is not inside it).
    bool readImage(uint32_t drawable, const QRect& source, QImage& image, QPoint at, bool opaque)
    {
        xcb_connection_t* c = x->get();
        const size_t rowBytes = size_t(source.width()) * 4;
        const uint8_t* pixels = nullptr;
        XcbPtr<xcb_get_image_reply_t> plain;
        if (ensureShm(rowBytes * size_t(source.height()))) {
            const xcb_shm_get_image_cookie_t cookie
                = xcb_shm_get_image(c, drawable, int16_t(source.x()), int16_t(source.y()), uint16_t(source.width()),
                                    uint16_t(source.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
            lastSequence = cookie.sequence;
            XcbPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, nullptr));
            if (!reply)
                return false;
            pixels = shmAddress;
        } else {
            const xcb_get_image_cookie_t cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(source.x()),
                int16_t(source.y()), uint16_t(source.width()), uint16_t(source.height()), ~0u);
            lastSequence = cookie.sequence;
            plain.reset(xcb_get_image_reply(c, cookie, nullptr));
            if (!plain || size_t(xcb_get_image_data_length(plain.get())) < rowBytes * size_t(source.height()))
                return false;
            pixels = xcb_get_image_data(plain.get());
        }
        uint8_t* bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (int row = 0; row < source.height(); ++row) {
            auto* to = reinterpret_cast<uint32_t*>(bits + (at.y() + row) * stride) + at.x();
            const uint8_t* from = pixels + size_t(row) * rowBytes;
            if (opaque) {
                // Depth-24 pixels leave the top byte undefined; the frame promises alpha 0xff.
                for (int i = 0; i < source.width(); ++i) {
                    uint32_t pixel;
                    std::memcpy(&pixel, from + size_t(i) * 4, 4);
                    to[i] = pixel | 0xff000000u;
                }
            } else {
                std::memcpy(to, from, rowBytes);
            }
        }
        return true;
    }

    QList<TopLevel> topLevelsBottomToTop()
    {
        xcb_connection_t* c = x->get();
        QList<TopLevel> result;
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x->root()), nullptr));
        if (!tree)
            return result;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies(static_cast<size_t>(count));
        std::vector<xcb_get_geometry_cookie_t> geometryCookies(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            attributeCookies[size_t(i)] = xcb_get_window_attributes(c, children[i]);
            geometryCookies[size_t(i)] = xcb_get_geometry(c, children[i]);
        }
        for (int i = 0; i < count; ++i) {
            XcbPtr<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, attributeCookies[size_t(i)], nullptr));
            XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookies[size_t(i)], nullptr));
            if (!attributes || !geometry || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
                continue;
            const int border = geometry->border_width;
            result.append({children[i],
                           QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border),
                           geometry->depth, attributes->map_state == XCB_MAP_STATE_VIEWABLE});
        }
        return result;
    }

    // Paints the part `part` (root pixels) of a redirected top-level window into image (which shows area).
    void paintWindowPart(const TopLevel& window, const QRect& part, QImage& image, const QRect& area)
    {
        xcb_connection_t* c = x->get();
        const uint32_t pixmap = xcb_generate_id(c);
        XcbPtr<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window.id, pixmap)));
        if (error)
            return;
        const QRect source = part.translated(-window.rect.topLeft());
        if (window.depth == 32) {
            QImage layer(part.size(), QImage::Format_ARGB32_Premultiplied);
            if (readImage(pixmap, source, layer, QPoint(), false)) {
                QPainter painter(&image);
                painter.drawImage(part.topLeft() - area.topLeft(), layer);
            }
        } else if (readableFormat(xcb_get_setup(c), window.depth)) {
            readImage(pixmap, source, image, part.topLeft() - area.topLeft(), true);
        }
        xcb_free_pixmap(c, pixmap);
    }

    bool excluding() const { return !excluded.isEmpty() || excludedProcess; }

    // Whether the window carries this process's _NET_WM_PID.
    bool ownsWindow(uint32_t window) const
    {
        const auto property = x->property(window, x->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        uint32_t pid = 0;
        if (property && property->data.size() >= 4)
            std::memcpy(&pid, property->data.constData(), 4);
        return pid && int64_t(pid) == int64_t(getpid());
    }

    // What of the top-level window (outer rectangle `outer`) the screen does not show: what lies off the screen
    // or under the windows above it. Root pixels.
    QRegion hiddenPartOf(uint32_t topLevel, const QRect& outer)
    {
        QRegion shown = QRegion(outer) & QRegion(QRect(QPoint(), x->rootSize()));
        bool above = false;
        for (const TopLevel& window : topLevelsBottomToTop()) {
            if (above && window.viewable)
                shown -= window.rect;
            above = above || window.id == topLevel;
        }
        return QRegion(outer) - shown;
    }

    // Starts following the root's children: their creation, mapping, geometry, reparenting and destruction, and
    // what the desktop's background comes from (the root's size, the wallpaper properties, the compositing
    // manager's selection). The snapshot taken here holds everything the server did before it.
    void startTracking()
    {
        xcb_connection_t* c = x->get();
        const uint32_t mask
            = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, x->root(), XCB_CW_EVENT_MASK, &mask);
        if (xfixesEvents)
            xcb_xfixes_select_selection_input(c, x->root(), compositingManagerSelection(),
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, x->root());
        XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
        tracked.clear();
        backgroundSourceChanged();
        tracking = true;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int i = 0; i < count; ++i)
                tracked[children[i]] = {};
            readUnknownWindows();
        }
        // What came before the snapshot is in it.
        queueEvents();
        while (!pendingEvents.empty() && before(*pendingEvents.front(), treeCookie.sequence))
            pendingEvents.pop_front();
    }

    void stopTracking()
    {
        if (!tracking)
            return;
        const uint32_t mask = 0;
        xcb_change_window_attributes(x->get(), x->root(), XCB_CW_EVENT_MASK, &mask);
        if (xfixesEvents)
            xcb_xfixes_select_selection_input(x->get(), x->root(), compositingManagerSelection(), 0);
        tracking = false;
        tracked.clear();
        pendingEvents.clear();
        leftBehind.clear();
        backgroundSourceChanged();
    }

    // Reads geometry and state of the children known only by id (those of the snapshot, those reparented onto
    // the root), all requests first.
    void readUnknownWindows()
    {
        xcb_connection_t* c = x->get();
        std::vector<std::pair<uint32_t, std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>>>
            asked;
        for (const auto& [id, window] : tracked)
            if (!window.known)
                asked.push_back({id, {xcb_get_window_attributes(c, id), xcb_get_geometry(c, id)}});
        for (const auto& [id, cookies] : asked) {
            XcbPtr<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, cookies.first, nullptr));
            XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookies.second, nullptr));
            if (!attributes || !geometry) {
                tracked.erase(id); // gone meanwhile
                continue;
            }
            TrackedWindow& window = tracked[id];
            const int border = geometry->border_width;
            window.rect = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
            window.border = border;
            window.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            window.inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
            window.known = true;
        }
    }

    void queueEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(x->get()))
            pendingEvents.emplace_back(event);
    }

    // Applies the notifications the server sent before the request with this sequence number: the state of the
    // root's children as that request saw it. Later ones wait for a later grab.
    void applyEventsBefore(uint32_t sequence)
    {
        queueEvents();
        while (!pendingEvents.empty() && before(*pendingEvents.front(), sequence)) {
            apply(*pendingEvents.front());
            pendingEvents.pop_front();
        }
    }

    // Notes where a left-out window showed before it moves, changes its shape, unmaps or goes.
    void noteLeftBehind(const TrackedWindow& window)
    {
        if (window.mapped && window.excluded.value_or(false))
            leftBehind.emplace_back(monotonicSeconds(), window.shape ? *window.shape : QRegion(window.rect));
    }

    void noteLeftBehind(uint32_t id)
    {
        if (const auto it = tracked.find(id); it != tracked.end())
            noteLeftBehind(it->second);
    }

    void apply(const xcb_generic_event_t& event)
    {
        const uint32_t root = x->root();
        const auto outer = [](int x, int y, int width, int height, int border) {
            return QRect(x, y, width + 2 * border, height + 2 * border);
        };
        switch (event.response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_create_notify_event_t&>(event);
            if (e.parent == root)
                tracked[e.window] = {outer(e.x, e.y, e.width, e.height, e.border_width), e.border_width, false, false,
                    true, {}, {}};
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const uint32_t id = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
            noteLeftBehind(id);
            tracked.erase(id);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.event != root)
                break;
            TrackedWindow& window = tracked[e.window];
            window.mapped = true;
            window.excluded.reset(); // a frame may hold another client now
            window.shape.reset();
            window.embedded.reset();
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (const auto it = tracked.find(e.window); e.event == root && it != tracked.end()) {
                noteLeftBehind(it->second);
                it->second.mapped = false;
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.window == root)
                backgroundSourceChanged(); // the screen's size may have changed
            if (const auto it = tracked.find(e.window); e.event == root && it != tracked.end()) {
                noteLeftBehind(it->second);
                it->second.rect = outer(e.x, e.y, e.width, e.height, e.border_width);
                it->second.border = e.border_width;
                it->second.shape.reset();
            }
            break;
        }
        case XCB_GRAVITY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_gravity_notify_event_t&>(event);
            if (const auto it = tracked.find(e.window); e.event == root && it != tracked.end()) {
                noteLeftBehind(it->second);
                it->second.rect.moveTo(e.x, e.y);
                it->second.shape.reset();
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (e.event != root)
                break;
            noteLeftBehind(e.window);
            if (e.parent == root) {
                tracked[e.window] = {}; // read when next needed
            } else {
                tracked.erase(e.window);
                // Taken into another window, as a tray host embeds an icon: which one is asked again.
                for (auto& [id, window] : tracked)
                    window.embedded.reset();
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (e.window == root
                && (e.atom == x->atom("_XROOTPMAP_ID") || e.atom == x->atom("ESETROOT_PMAP_ID")))
                backgroundSourceChanged();
            break;
        }
        default:
            if (xfixesEvents && (event.response_type & 0x7f) == xfixesEvents + XCB_XFIXES_SELECTION_NOTIFY) {
                backgroundSourceChanged(); // a compositing manager came or went
                break;
            }
            if (shapeEvents && (event.response_type & 0x7f) == shapeEvents + XCB_SHAPE_NOTIFY) {
                const auto& e = reinterpret_cast<const xcb_shape_notify_event_t&>(event);
                if (const auto it = tracked.find(e.affected_window);
                    it != tracked.end() && e.shape_kind == XCB_SHAPE_SK_BOUNDING) {
                    noteLeftBehind(it->second);
                    it->second.shape.reset();
                }
            }
            break;
        }
    }

    // Whether the top-level window is left out: it, or the client a window manager's frame holds (at most three
    // levels down), has an excluded id or the excluded process's _NET_WM_PID. The search goes down only through
    // windows that belong to no program of their own (a frame and its decorations) and stops at each client, a
    // window that names its program (WM_CLASS) or that the window manager manages (WM_STATE): another program's
    // window that embeds one of ours, as a tray host's panel holds the tray icon, stays in the picture.
    bool leftOut(uint32_t topLevel)
    {
        xcb_connection_t* c = x->get();
        const uint32_t pidAtom = excludedProcess ? x->atom("_NET_WM_PID") : 0;
        const uint32_t clientMarks[] = { x->atom("WM_CLASS"), x->atom("WM_STATE") };
        std::vector<uint32_t> level { topLevel };
        for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
            struct Asked {
                uint32_t window;
                std::optional<xcb_get_property_cookie_t> pid;
                std::vector<xcb_get_property_cookie_t> marks;
            };
            std::vector<Asked> asked;
            for (const uint32_t window : level) {
                if (excluded.contains(window))
                    return true;
                Asked ask { window, {}, {} };
                if (pidAtom)
                    ask.pid = xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
                // Only whether the property is there: no value is read.
                for (const uint32_t mark : clientMarks)
                    ask.marks.push_back(xcb_get_property(c, 0, window, mark, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
                asked.push_back(std::move(ask));
            }
            std::vector<xcb_query_tree_cookie_t> trees;
            bool found = false;
            for (const Asked& ask : asked) {
                if (ask.pid) {
                    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, *ask.pid, nullptr));
                    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
                        uint32_t pid = 0;
                        std::memcpy(&pid, xcb_get_property_value(reply.get()), 4);
                        found = found || int64_t(pid) == *excludedProcess;
                    }
                }
                bool client = false;
                for (const xcb_get_property_cookie_t cookie : ask.marks) {
                    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
                    client = client || (reply && reply->type != XCB_ATOM_NONE);
                }
                if (!client)
                    trees.push_back(xcb_query_tree(c, ask.window));
            }
            if (found)
                return true;
            std::vector<uint32_t> next;
            for (const xcb_query_tree_cookie_t cookie : trees) {
                XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, nullptr));
                if (!tree)
                    continue;
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
            // A frame holds its decorations beside the client; a window with hundreds of children is no frame.
            if (next.size() > 256)
                next.resize(256);
            level = std::move(next);
        }
        return false;
    }

    // For each top-level window that is not left out, the left-out windows inside it: those with an excluded id or
    // the excluded process's _NET_WM_PID among its descendants (at most eight levels down and 1,024 windows each, a
    // tray host's panel being a few), without looking inside them. All are searched together, a level at a time.
    void findEmbedded(const std::vector<uint32_t>& topLevels)
    {
        xcb_connection_t* c = x->get();
        const uint32_t pidAtom = excludedProcess ? x->atom("_NET_WM_PID") : 0;
        constexpr size_t kMostWindows = 1024;
        struct Searched {
            uint32_t window;
            uint32_t topLevel;
        };
        std::vector<Searched> level;
        std::unordered_map<uint32_t, size_t> seen;
        for (const uint32_t topLevel : topLevels) {
            tracked[topLevel].embedded.emplace();
            level.push_back({ topLevel, topLevel });
        }
        for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
            std::vector<xcb_query_tree_cookie_t> trees;
            for (const Searched& searched : level)
                trees.push_back(xcb_query_tree(c, searched.window));
            std::vector<Searched> children;
            for (size_t i = 0; i < level.size(); ++i) {
                XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, trees[i], nullptr));
                if (!tree)
                    continue;
                const xcb_window_t* ids = xcb_query_tree_children(tree.get());
                const int count = xcb_query_tree_children_length(tree.get());
                size_t& taken = seen[level[i].topLevel];
                for (int k = 0; k < count && taken < kMostWindows; ++k, ++taken)
                    children.push_back({ ids[k], level[i].topLevel });
            }
            std::vector<xcb_get_property_cookie_t> pids;
            if (pidAtom)
                for (const Searched& child : children)
                    pids.push_back(xcb_get_property(c, 0, child.window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
            std::vector<Searched> next;
            for (size_t i = 0; i < children.size(); ++i) {
                bool ours = excluded.contains(children[i].window);
                if (pidAtom) {
                    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, pids[i], nullptr));
                    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
                        uint32_t pid = 0;
                        std::memcpy(&pid, xcb_get_property_value(reply.get()), 4);
                        ours = ours || int64_t(pid) == *excludedProcess;
                    }
                }
                if (ours)
                    tracked[children[i].topLevel].embedded->push_back(children[i].window);
                else
                    next.push_back(children[i]);
            }
            level = std::move(next);
        }
    }

    // Where the left-out windows held inside other programs' windows show in area: each one's rectangle in root
    // pixels, within its holder's, less what the shown windows above the holder hide; with the holder's rectangle, the
    // panel that is drawn around it. Windows that are not viewable show nowhere.
    struct EmbeddedPlace {
        QRegion shown; // root pixels
        QRect window; // the held window's rectangle, root pixels
        QRect holder; // the holder's
    };
    std::vector<EmbeddedPlace> embeddedPlaces(const QRect& area)
    {
        struct Held {
            uint32_t holder;
            uint32_t window;
        };
        const auto holds = [&](const TrackedWindow& window) {
            return window.mapped && !window.inputOnly && window.rect.intersects(area)
                && !window.excluded.value_or(true);
        };
        std::vector<uint32_t> unsearched;
        for (const auto& [id, window] : tracked)
            if (holds(window) && !window.embedded)
                unsearched.push_back(id);
        if (!unsearched.empty())
            findEmbedded(unsearched);
        std::vector<Held> held;
        for (const auto& [id, window] : tracked)
            if (holds(window))
                for (const uint32_t inside : *window.embedded)
                    held.push_back({ id, inside });
        std::vector<EmbeddedPlace> places;
        if (held.empty())
            return places;
        xcb_connection_t* c = x->get();
        struct Asked {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t corner;
        };
        std::vector<Asked> asked;
        for (const Held& h : held)
            asked.push_back({ xcb_get_window_attributes(c, h.window), xcb_get_geometry(c, h.window),
                xcb_translate_coordinates(c, h.window, x->root(), 0, 0) });
        const QList<TopLevel> stack = topLevelsBottomToTop();
        for (size_t i = 0; i < held.size(); ++i) {
            XcbPtr<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
            XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, asked[i].geometry, nullptr));
            XcbPtr<xcb_translate_coordinates_reply_t> corner(
                xcb_translate_coordinates_reply(c, asked[i].corner, nullptr));
            if (!attributes || !geometry || !corner || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const QRect holder = tracked[held[i].holder].rect;
            const int border = geometry->border_width;
            const QRect rect = QRect(corner->dst_x - border, corner->dst_y - border, geometry->width + 2 * border,
                geometry->height + 2 * border)
                                   .intersected(holder);
            QRegion shown = QRegion(rect.intersected(area));
            // Left-out windows above the holder hide nothing: what they cover was painted as if they were not there.
            bool above = false;
            for (const TopLevel& window : stack) {
                const auto it = tracked.find(window.id);
                const bool leftOut = it != tracked.end() && it->second.excluded.value_or(false);
                if (above && window.viewable && !leftOut)
                    shown -= window.rect;
                above = above || window.id == held[i].holder;
            }
            if (!shown.isEmpty())
                places.push_back({ shown, rect, holder });
        }
        return places;
    }

    // X keeps nothing of a window beneath its children, so the place of a left-out window held inside another
    // program's (a tray icon in its host's panel) is painted from what the holder shows around it: each pixel is
    // the mean of the holder's pixels just outside the held window on its row and its column, the nearer weighing
    // more. A plain or evenly shaded panel comes back as it is drawn. Sides outside the holder or the image give
    // nothing; with none, the place stays as it was.
    static void fillFromAround(QImage& image, const QRect& area, const EmbeddedPlace& place)
    {
        const QRect usable = place.holder.intersected(area);
        const QRect w = place.window;
        const bool left = usable.left() <= w.left() - 1;
        const bool right = usable.right() >= w.right() + 1;
        const bool top = usable.top() <= w.top() - 1;
        const bool bottom = usable.bottom() >= w.bottom() + 1;
        if (!left && !right && !top && !bottom)
            return;
        const auto at = [&](int rootX, int rootY) {
            return reinterpret_cast<const QRgb*>(image.constScanLine(rootY - area.top()))[rootX - area.left()];
        };
        for (const QRect& part : place.shown) {
            for (int y = part.top(); y <= part.bottom(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y - area.top()));
                for (int x = part.left(); x <= part.right(); ++x) {
                    double sum[3] = { 0, 0, 0 };
                    double weights = 0;
                    const auto add = [&](bool present, int sx, int sy, int distance) {
                        if (!present || !usable.contains(sx, sy))
                            return;
                        const QRgb sample = at(sx, sy);
                        const double weight = 1.0 / distance;
                        sum[0] += weight * qRed(sample);
                        sum[1] += weight * qGreen(sample);
                        sum[2] += weight * qBlue(sample);
                        weights += weight;
                    };
                    add(left, w.left() - 1, y, x - w.left() + 1);
                    add(right, w.right() + 1, y, w.right() - x + 1);
                    add(top, x, w.top() - 1, y - w.top() + 1);
                    add(bottom, x, w.bottom() + 1, w.bottom() - y + 1);
                    if (weights > 0)
                        row[x - area.left()] = qRgb(int(std::lround(sum[0] / weights)),
                            int(std::lround(sum[1] / weights)), int(std::lround(sum[2] / weights)));
                }
            }
        }
    }

    // A window's bounding shape, its rectangles placed at origin (the window's inside corner); none without the
    // Shape extension or when it cannot be read. An unshaped window's is its whole rectangle.
    std::optional<QRegion> boundingShape(uint32_t id, QPoint origin)
    {
        if (!shapeEvents)
            return std::nullopt;
        xcb_connection_t* c = x->get();
        XcbPtr<xcb_shape_get_rectangles_reply_t> reply(
            xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_BOUNDING), nullptr));
        if (!reply)
            return std::nullopt;
        QRegion shape;
        const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(reply.get());
        const int count = xcb_shape_get_rectangles_rectangles_length(reply.get());
        for (int i = 0; i < count; ++i)
            shape += QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height)
                         .translated(origin);
        return shape;
    }

    // The region a left-out window covers, in root pixels: its bounding shape where it has one.
    QRegion coverOf(uint32_t id, TrackedWindow& window)
    {
        if (!window.shape) {
            const std::optional<QRegion> shape
                = boundingShape(id, window.rect.topLeft() + QPoint(window.border, window.border));
            if (!shape)
                return window.rect;
            window.shape = *shape & QRegion(window.rect);
        }
        return *window.shape;
    }

    // The region of area (root pixels) that left-out windows cover, deciding for each window mapped since it was
    // last asked whether it is left out.
    QRegion coveredByLeftOut(const QRect& area)
    {
        readUnknownWindows();
        QRegion covered;
        for (auto& [id, window] : tracked) {
            if (!window.mapped || window.inputOnly || !window.rect.intersects(area))
                continue;
            if (!window.excluded) {
                window.excluded = leftOut(id);
                if (*window.excluded && shapeEvents)
                    xcb_shape_select_input(x->get(), id, 1);
            }
            if (*window.excluded)
                covered += coverOf(id, window);
        }
        const double now = monotonicSeconds();
        while (!leftBehind.empty() && now - leftBehind.front().first > kLeftBehindSeconds)
            leftBehind.pop_front();
        for (const auto& [since, region] : leftBehind)
            covered += region;
        return covered & QRegion(area);
    }

    // The root pixels of area that no window covers: where the desktop's background shows. Where a left-out window
    // was a moment ago the screen may still show it.
    QRegion bareRoot(const QRect& area) const
    {
        QRegion bare(area);
        for (const auto& [id, window] : tracked)
            if (window.mapped && !window.inputOnly)
                bare -= window.rect;
        for (const auto& [since, region] : leftBehind)
            bare -= region;
        return bare;
    }

    DesktopBackground::Source readBackgroundSource()
    {
        DesktopBackground::Source source;
        source.rootSize = x->rootSize();
        const auto pixmapOf = [this](const char* name) -> uint32_t {
            const auto property = x->property(x->root(), x->atom(name), XCB_ATOM_PIXMAP);
            uint32_t pixmap = 0;
            if (property && property->data.size() >= 4)
                std::memcpy(&pixmap, property->data.constData(), 4);
            return pixmap;
        };
        source.wallpaper = pixmapOf("_XROOTPMAP_ID");
        source.setRootWallpaper = pixmapOf("ESETROOT_PMAP_ID");
        xcb_connection_t* c = x->get();
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, compositingManagerSelection()), nullptr));
        source.compositingManager = owner ? owner->owner : 0;
        return source;
    }

    uint32_t compositingManagerSelection() const
    {
        return x->atom(QByteArrayLiteral("_NET_WM_CM_S").append(QByteArray::number(x->screenNumber())).constData());
    }

    // Without tracking nothing tells of a change, so the source is read every time.
    const DesktopBackground::Source& backgroundSource()
    {
        if (!background || !tracking)
            background = readBackgroundSource();
        return *background;
    }

    // The desktop's picture may have changed: its source is read again.
    void backgroundSourceChanged()
    {
        background.reset();
    }

    uint32_t wallpaperPixmap()
    {
        const DesktopBackground::Source& source = backgroundSource();
        return source.wallpaper ? source.wallpaper : source.setRootWallpaper;
    }

    // Rebuilds the parts of image (which shows area) that left-out windows cover, from what lies beneath them.
    // sequence: the request that read the image's pixels.
    void leaveOutExcluded(QImage& image, const QRect& area, uint32_t sequence)
    {
        if (!excluding())
            return;
        if (!tracking)
            startTracking();
        applyEventsBefore(sequence);
        const QRegion covered = coveredByLeftOut(area);
        // What the root shows now is the desktop's background, kept for the parts that windows cover later: a band
        // of it each grab, so that no grab carries a copy of the whole screen.
        DesktopBackground::shared().keep(
            image, area, bareRoot(area), backgroundSource(), DesktopBackground::Taking::band);
        if (!covered.isEmpty())
            rebuildCovered(image, area, covered);
        for (const EmbeddedPlace& place : embeddedPlaces(area))
            fillFromAround(image, area, place);
    }

    // The pixels of area's image that left-out top-level windows cover, painted as if those windows were not there.
    void rebuildCovered(QImage& image, const QRect& area, const QRegion& covered)
    {
        const uint32_t pixmap = wallpaperPixmap();
        const QList<TopLevel> windows = composite ? topLevelsBottomToTop() : QList<TopLevel>();
        for (const QRect& part : covered) {
            // The desktop's background, then the windows that are not left out, bottom to top.
            if (!pixmap || !readImage(pixmap, part, image, part.topLeft() - area.topLeft(), true))
                DesktopBackground::shared().paint(image, area, part);
            // The tree gives the stacking order now; which windows showed, and where, is the model's at the grab,
            // so a window mapped since the grab is not painted in.
            for (TopLevel window : windows) {
                const auto it = tracked.find(window.id);
                if (it == tracked.end() || !it->second.mapped || it->second.inputOnly)
                    continue;
                window.rect = it->second.rect;
                if (!window.rect.intersects(part))
                    continue;
                if (!it->second.excluded)
                    it->second.excluded = leftOut(window.id);
                if (*it->second.excluded)
                    continue;
                paintWindowPart(window, window.rect.intersected(part), image, area);
            }
        }
    }

    void updateExclusion()
    {
        xcb_connection_t* c = x->get();
        const bool redirect = excluding() && composite;
        if (redirect && !redirectedSubwindows) {
            xcb_composite_redirect_subwindows(c, x->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            redirectedSubwindows = true;
        } else if (!redirect && redirectedSubwindows) {
            xcb_composite_unredirect_subwindows(c, x->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            redirectedSubwindows = false;
        }
        if (excluding()) {
            if (!tracking)
                startTracking();
            for (auto& [id, window] : tracked) {
                window.excluded.reset();
                window.embedded.reset();
            }
        } else {
            stopTracking();
        }
        xcb_flush(c);
    }
};

ScreenGrabber::ScreenGrabber()
    : d(std::make_unique<Private>())
{
    d->x = X11Connection::open();
    xcb_connection_t* c = d->x->get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !readableFormat(setup, d->x->rootDepth())
        || !bgrVisual(*d->x))
        throw X11Error(X11Error::Kind::UnsupportedScreen,
                       QStringLiteral("root depth %1 is not 32-bit B G R").arg(d->x->rootDepth()));
    if (extensionPresent(c, &xcb_shm_id)) {
        XcbPtr<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        d->shm = bool(version);
    }
    if (extensionPresent(c, &xcb_composite_id)) {
        XcbPtr<xcb_composite_query_version_reply_t> version(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        // NameWindowPixmap came with Composite 0.2.
        d->composite = version && (version->major_version > 0 || version->minor_version >= 2);
    }
    if (extensionPresent(c, &xcb_xfixes_id)) {
        XcbPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 2, 0), nullptr));
        if (version && version->major_version >= 1)
            d->xfixesEvents = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
    }
    if (extensionPresent(c, &xcb_shape_id)) {
        XcbPtr<xcb_shape_query_version_reply_t> version(xcb_shape_query_version_reply(c, xcb_shape_query_version(c), nullptr));
        if (version)
            d->shapeEvents = xcb_get_extension_data(c, &xcb_shape_id)->first_event;
    }
}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::usesSharedMemory() const
{
    return d->shm;
}

bool ScreenGrabber::answers() const
{
    xcb_connection_t* c = d->x->get();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return !d->x->broken();
}

void ScreenGrabber::prepareFrames(const QRectF& area, int count)
{
    // Held together, so each grab takes a segment of its own; dropped, they go back to the spare segments.
    std::vector<CapturedFrame> frames;
    for (int i = 0; i < std::min(count, kMaxFrameSegments) && d->shm; ++i) {
        std::optional<CapturedFrame> frame = grabArea(area);
        if (!frame)
            return;
        frames.push_back(std::move(*frame));
    }
}

std::optional<CapturedFrame> ScreenGrabber::grabArea(const QRectF& area)
{
    const double scale = d->x->desktopScale();
    const QRect pixels = toPixels(area, scale);
    if (pixels.isEmpty())
        return std::nullopt;
    CapturedFrame frame;
    frame.rect = toPoints(pixels, scale);
    const QRect inside = pixels.intersected(QRect(QPoint(), d->x->rootSize()));
    d->x->throwIfBroken();
    frame.time = monotonicSeconds();
    d->lastSequence = 0;
    // Wholly on the screen, the frame shows the server's pixels where they landed, without a copy.
    if (inside == pixels)
        frame.image = d->grabIntoSegment(d->x->root(), pixels, true);
    if (frame.image.isNull()) {
        frame.image = QImage(pixels.size(), QImage::Format_RGB32);
        if (inside != pixels)
            frame.image.fill(Qt::black);
        if (!inside.isEmpty()
            && !d->readImage(d->x->root(), inside, frame.image, inside.topLeft() - pixels.topLeft(), true))
            d->x->throwIfBroken();
    }
    if (d->lastSequence)
        d->leaveOutExcluded(frame.image, pixels, d->lastSequence);
    return frame;
}

std::optional<CapturedFrame> ScreenGrabber::grabWindow(uint32_t windowId, HiddenParts hidden)
{
    xcb_connection_t* c = d->x->get();
    if (!d->composite)
        throw X11Error(X11Error::Kind::MissingExtension, QStringLiteral("Composite 0.2 is needed for window grabs"));
    const uint32_t topLevel = d->x->topLevelOf(windowId);
    if (!topLevel) {
        d->x->throwIfBroken();
        return std::nullopt;
    }
    XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, topLevel), nullptr));
    XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, topLevel), nullptr));
    const std::optional<QRect> outer = d->x->outerRect(topLevel);
    const std::optional<QRect> frameRect = d->x->frameRect(windowId);
    if (!attributes || !geometry || !outer || !frameRect || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    const bool alpha = geometry->depth == 32;
    if (!alpha && !readableFormat(xcb_get_setup(c), geometry->depth))
        throw X11Error(X11Error::Kind::UnsupportedScreen, QStringLiteral("window depth %1").arg(geometry->depth));
    // A window already redirected (by this grabber, or by a compositing manager) has its whole picture in its
    // pixmap. Else automatic redirection keeps the window's own pixels in an offscreen pixmap from now on while the
    // server goes on drawing the screen as before; it ends with this connection.
    const uint32_t pixmap = xcb_generate_id(c);
    XcbPtr<xcb_generic_error_t> error(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, topLevel, pixmap)));
    if (error) {
        const bool wait = hidden == HiddenParts::repainted && !d->ownsWindow(windowId);
        if (!d->repaint)
            d->repaint = std::make_unique<WindowRepaint>(*d->x);
        const bool repainted = d->repaint->redirect(topLevel, wait ? d->hiddenPartOf(topLevel, *outer) : QRegion(),
            kRepaintSeconds, [this](XcbPtr<void> event) {
                if (d->tracking)
                    d->pendingEvents.emplace_back(static_cast<xcb_generic_event_t*>(event.release()));
            });
        if (!repainted) {
            d->x->throwIfBroken();
            throw X11Error(X11Error::Kind::WindowNotRepainted,
                QStringLiteral("window 0x%1 drew nothing in %2 s").arg(windowId, 0, 16).arg(kRepaintSeconds));
        }
        error.reset(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, topLevel, pixmap)));
        if (error)
            return std::nullopt;
    }
    // The frame may be smaller than the top-level window (a client-side shadow); read only the frame.
    const QRect source = frameRect->intersected(*outer).translated(-outer->topLeft());
    CapturedFrame frame;
    frame.rect = toPoints(source.translated(outer->topLeft()), d->x->desktopScale());
    frame.time = monotonicSeconds();
    frame.image = d->grabIntoSegment(pixmap, source, !alpha);
    bool read = !frame.image.isNull();
    if (!read) {
        frame.image = QImage(source.size(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        read = d->readImage(pixmap, source, frame.image, QPoint(), !alpha);
    }
    xcb_free_pixmap(c, pixmap);
    if (!read) {
        d->x->throwIfBroken();
        return std::nullopt;
    }
    // A window cut to a shape (as windows with rounded corners or shadows are where no compositing manager makes
    // them translucent) shows only inside it; its pixmap outside holds what was beneath, never on screen there.
    if (!alpha) {
        const int border = geometry->border_width;
        if (const std::optional<QRegion> shape = d->boundingShape(topLevel, QPoint(border, border))) {
            const QRegion outside = QRegion(frame.image.rect()) - shape->translated(-source.topLeft());
            if (!outside.isEmpty()) {
                frame.image = frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&frame.image);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.setClipRegion(outside);
                painter.fillRect(frame.image.rect(), Qt::transparent);
            }
        }
    }
    return frame;
}

QList<uint32_t> ScreenGrabber::bottomToTop(const QList<uint32_t>& windowIds)
{
    QList<std::pair<qsizetype, uint32_t>> placed; // (stacking index of the top-level, window)
    const QList<TopLevel> stack = d->topLevelsBottomToTop();
    for (const uint32_t window : windowIds) {
        const uint32_t topLevel = d->x->topLevelOf(window);
        const auto at = std::find_if(
            stack.begin(), stack.end(), [topLevel](const TopLevel& candidate) { return candidate.id == topLevel; });
        if (topLevel && at != stack.end())
            placed.append({ at - stack.begin(), window });
    }
    d->x->throwIfBroken();
    std::stable_sort(placed.begin(), placed.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<uint32_t> ordered;
    for (const auto& [index, window] : placed)
        ordered.append(window);
    return ordered;
}

void ScreenGrabber::setExcludedWindows(const QList<uint32_t>& windowIds)
{
    d->excluded = windowIds;
    d->updateExclusion();
}

void ScreenGrabber::setExcludedProcess(std::optional<int64_t> processId)
{
    d->excludedProcess = processId;
    d->updateExclusion();
}

void ScreenGrabber::rememberDesktopBackground()
{
    const DesktopBackground::Source source = d->backgroundSource();
    const QRect screen(QPoint(), source.rootSize);
    QImage image(screen.size(), QImage::Format_RGB32);
    if (screen.isEmpty() || !d->readImage(d->x->root(), screen, image, QPoint(), true)) {
        d->x->throwIfBroken();
        return;
    }
    QRegion bare(screen);
    for (const TopLevel& window : d->topLevelsBottomToTop())
        if (window.viewable)
            bare -= window.rect;
    DesktopBackground::shared().keep(image, screen, bare, source);
}

} // namespace tavrin
