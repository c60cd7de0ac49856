/*
 * Asks the server for the pointer's place and buttons at a fixed rate and passes each answer to
 * the handler. The tick thread and outside callers share sampleNow(), and a tick without an answer
 * skips the handler.
 */
#include "Platform/X11/PointerSampler.h"

#include "Platform/X11/TickThread.h"
#include "Platform/X11/X11Connection.h"
#include "Support/Clock.h"

#include <atomic>
#include <xcb/xcb.h>

namespace tavrin {

struct PointerSampler::Private {
    std::unique_ptr<X11Connection> x;
    SampleHandler handler;
    // Atomic because start() may write it while another thread samples. Before the first start()
    // it is 1, so positions equal root pixels.
    std::atomic<double> scale {1.0};
    std::unique_ptr<TickThread> timer;
};

PointerSampler::PointerSampler(SampleHandler handler, double ratePerSecond)
    : d(std::make_unique<Private>())
{
    d->x = X11Connection::open();
    d->handler = std::move(handler);
    d->timer = std::make_unique<TickThread>("tavrin.pointer", ratePerSecond, [this] {
        if (const std::optional<PointerSample> sample = sampleNow())
            d->handler(*sample);
    });
}

PointerSampler::~PointerSampler()
{
    stop();
}

void PointerSampler::start()
{
    d->scale = d->x->desktopScale();
    d->timer->start();
}

void PointerSampler::stop()
{
    d->timer->stop();
}

std::optional<PointerSample> PointerSampler::sampleNow() const
{
    xcb_connection_t* c = d->x->get();
    // Taken before the round trip, so a slow reply cannot make the sample look newer than it is.
    const double time = monotonicSeconds();
    XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, d->x->root()), nullptr));
    if (!reply || !reply->same_screen)
        return std::nullopt;
    PointerSample sample;
    sample.time = time;
    const double scale = d->scale;
    // At scale 2, root pixel (300, 150) becomes point (150, 75).
    sample.position = QPointF(reply->root_x / scale, reply->root_y / scale);
    if (reply->mask & XCB_BUTTON_MASK_1)
        sample.buttons |= Qt::LeftButton;
    if (reply->mask & XCB_BUTTON_MASK_2)
        sample.buttons |= Qt::MiddleButton;
    if (reply->mask & XCB_BUTTON_MASK_3)
        sample.buttons |= Qt::RightButton;
    return sample;
}

} // namespace tavrin
