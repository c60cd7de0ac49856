#include "Platform/X11/ScreenGrabber.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Error.h"
#include "Support/Clock.h"

#include <QPainter>
#include <QRegion>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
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

} // namespace

struct ScreenGrabber::Private {
    std::unique_ptr<X11Connection> x;
    bool composite = false;
    bool shm = false;
    uint32_t segment = 0;
    uint8_t* shmAddress = nullptr;
    size_t shmSize = 0;
    QList<uint32_t> excluded;
    bool redirectedSubwindows = false;
    std::set<uint32_t> redirectedWindows;
    std::shared_ptr<FrameSegmentPool> frameSegments = std::make_shared<FrameSegmentPool>();

    ~Private()
    {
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
    QImage grabIntoSegment(const QRect& source)
    {
        const size_t bytes = size_t(source.width()) * size_t(source.height()) * 4;
        FrameSegmentPool::Segment* segment = takeFrameSegment(bytes);
        if (!segment)
            return {};
        xcb_connection_t* c = x->get();
        XcbPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, x->root(), int16_t(source.x()), int16_t(source.y()), uint16_t(source.width()),
                              uint16_t(source.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
            nullptr));
        if (!reply) {
            FrameSegmentPool::giveBack(segment);
            return {};
        }
        makeOpaque(segment->address, bytes / 4);
        return QImage(segment->address, source.width(), source.height(), qsizetype(source.width()) * 4,
                      QImage::Format_RGB32, &FrameSegmentPool::giveBack, segment);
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
            XcbPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                c,
                xcb_shm_get_image(c, drawable, int16_t(source.x()), int16_t(source.y()), uint16_t(source.width()),
                                  uint16_t(source.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                nullptr));
            if (!reply)
                return false;
            pixels = shmAddress;
        } else {
            plain.reset(xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(source.x()), int16_t(source.y()),
                              uint16_t(source.width()), uint16_t(source.height()), ~0u),
                nullptr));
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

    void leaveOutExcluded(QImage& image, const QRect& area)
    {
        if (excluded.isEmpty())
            return;
        std::set<uint32_t> excludedTopLevels;
        for (uint32_t id : excluded)
            if (const uint32_t topLevel = x->topLevelOf(id))
                excludedTopLevels.insert(topLevel);
        const QList<TopLevel> windows = topLevelsBottomToTop();
        QRegion covered;
        for (const TopLevel& window : windows)
            if (window.viewable && excludedTopLevels.count(window.id))
                covered += window.rect.intersected(area);
        if (covered.isEmpty())
            return;
        uint32_t wallpaper = 0;
        if (const auto property = x->property(x->root(), x->atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP);
            property && property->data.size() >= 4)
            std::memcpy(&wallpaper, property->data.constData(), 4);
        for (const QRect& part : covered) {
            // Black unless something lies beneath: the wallpaper, then the windows bottom to top.
            QPainter(&image).fillRect(part.translated(-area.topLeft()), Qt::black);
            if (!composite)
                continue;
            if (wallpaper)
                readImage(wallpaper, part, image, part.topLeft() - area.topLeft(), true);
            for (const TopLevel& window : windows) {
                if (!window.viewable || excludedTopLevels.count(window.id) || !window.rect.intersects(part))
                    continue;
                paintWindowPart(window, window.rect.intersected(part), image, area);
            }
        }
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
}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::usesSharedMemory() const
{
    return d->shm;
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
    // Wholly on the screen, the frame shows the server's pixels where they landed, without a copy.
    if (inside == pixels)
        frame.image = d->grabIntoSegment(pixels);
    if (frame.image.isNull()) {
        frame.image = QImage(pixels.size(), QImage::Format_RGB32);
        if (inside != pixels)
            frame.image.fill(Qt::black);
        if (!inside.isEmpty()
            && !d->readImage(d->x->root(), inside, frame.image, inside.topLeft() - pixels.topLeft(), true))
            d->x->throwIfBroken();
    }
    d->leaveOutExcluded(frame.image, pixels);
    return frame;
}

std::optional<CapturedFrame> ScreenGrabber::grabWindow(uint32_t windowId)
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
    // Automatic redirection keeps the window's own pixels in an offscreen pixmap while the server goes on
    // drawing the screen as before; it ends with this connection.
    if (!d->redirectedSubwindows && d->redirectedWindows.insert(topLevel).second)
        xcb_composite_redirect_window(c, topLevel, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    const uint32_t pixmap = xcb_generate_id(c);
    XcbPtr<xcb_generic_error_t> error(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, topLevel, pixmap)));
    if (error)
        return std::nullopt;
    // The frame may be smaller than the top-level window (a client-side shadow); read only the frame.
    const QRect source = frameRect->intersected(*outer).translated(-outer->topLeft());
    CapturedFrame frame;
    frame.image = QImage(source.size(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    frame.rect = toPoints(source.translated(outer->topLeft()), d->x->desktopScale());
    frame.time = monotonicSeconds();
    const bool read = d->readImage(pixmap, source, frame.image, QPoint(), !alpha);
    xcb_free_pixmap(c, pixmap);
    if (!read) {
        d->x->throwIfBroken();
        return std::nullopt;
    }
    return frame;
}

void ScreenGrabber::setExcludedWindows(const QList<uint32_t>& windowIds)
{
    xcb_connection_t* c = d->x->get();
    d->excluded = windowIds;
    const bool wanted = !windowIds.isEmpty() && d->composite;
    if (wanted && !d->redirectedSubwindows) {
        xcb_composite_redirect_subwindows(c, d->x->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        d->redirectedSubwindows = true;
    } else if (!wanted && d->redirectedSubwindows) {
        xcb_composite_unredirect_subwindows(c, d->x->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        d->redirectedSubwindows = false;
    }
    xcb_flush(c);
}

} // namespace tavrin
