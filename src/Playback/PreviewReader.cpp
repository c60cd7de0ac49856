#include "Playback/PreviewReader.h"

#include "Composition/FrameSource.h"
#include "Support/Log.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace tavrin {
namespace {

// While the clock runs and no frame is read ahead (a clip's end), the reader looks again this often.
constexpr double kIdleTurn = 1.0 / 60;
// The longest wait while running: the clock's master may move the time under it.
constexpr double kLongestWait = 0.05;
// How long the reader stays idle after serving a request before it makes the texture for the next frame.
constexpr std::chrono::milliseconds kPrepareAfter(200);
// How long the reader stands still after a scrub before it shows the frame whole (before it prepares the next).
constexpr std::chrono::milliseconds kSharpenAfter(100);
// The longest the reader waits for a view to draw the key frame it showed first before it decodes on: about a
// frame's time, which drawing it takes at most on llvmpipe (a reader no view draws waits this long, once a jump).
constexpr std::chrono::milliseconds kFirstPictureDraws(16);

static_assert(std::is_same_v<PreviewReader::PictureNeed, FrameSource::PictureNeed>);

} // namespace

PreviewReader::PreviewReader(std::shared_ptr<FrameSource> source, const char* threadName, std::function<void()> onFrame)
    : m_onFrame(std::move(onFrame))
    , m_nextSource(std::move(source))
{
    m_thread = std::thread([this, name = std::string(threadName)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        run();
    });
}

PreviewReader::~PreviewReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PreviewReader::seek(double time, double tolerance, bool nearFirst)
{
    {
        std::lock_guard lock(m_mutex);
        m_request = Request { time, tolerance, nearFirst };
        if (m_clock.running())
            m_clock.run(time);
        else
            m_clock.hold(time);
    }
    m_wake.notify_all();
}

void PreviewReader::play()
{
    {
        std::lock_guard lock(m_mutex);
        m_clock.run(m_clock.now());
    }
    m_wake.notify_all();
}

void PreviewReader::pause()
{
    std::lock_guard lock(m_mutex);
    m_clock.hold(m_clock.now());
}

void PreviewReader::replaceSource(std::shared_ptr<FrameSource> source)
{
    {
        std::lock_guard lock(m_mutex);
        m_nextSource = std::move(source);
        m_nextComposition.reset(); // meant for the source replaced
    }
    m_wake.notify_all();
}

void PreviewReader::recompose(CutComposition composition)
{
    {
        std::lock_guard lock(m_mutex);
        m_nextComposition = std::move(composition);
    }
    m_wake.notify_all();
}

void PreviewReader::setPictureNeed(PictureNeed need)
{
    {
        std::lock_guard lock(m_mutex);
        m_pictureNeed = std::move(need);
    }
    m_wake.notify_all();
}

PreviewReader::PictureNeed PreviewReader::pictureNeed() const
{
    std::lock_guard lock(m_mutex);
    return m_pictureNeed;
}

std::optional<PreviewReader::Shown> PreviewReader::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void PreviewReader::drawn(std::uint64_t serial)
{
    bool awaited = false;
    {
        std::lock_guard lock(m_mutex);
        m_drawnSerial = std::max(m_drawnSerial, serial);
        awaited = m_awaitingDrawing;
    }
    // Only a reader waiting for a drawing is woken: the view draws every frame played, and the reader's other
    // waits would only turn once more for nothing.
    if (awaited)
        m_wake.notify_all();
}

bool PreviewReader::somethingAsked() const
{
    return m_request || m_nextSource || m_nextComposition || m_stop;
}

bool PreviewReader::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_request.has_value() || m_serving;
}

void PreviewReader::publish(const std::shared_ptr<Texture>& texture, std::optional<double> time)
{
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t serial = m_shown ? m_shown->serial + 1 : 1;
        m_shown = Shown { texture, time.value_or(0), serial };
    }
    if (m_onFrame)
        m_onFrame();
}

std::shared_ptr<Texture> PreviewReader::read(const std::function<std::shared_ptr<Texture>()>& reading)
{
    try {
        return reading();
    } catch (const std::exception& error) {
        qCWarning(log::editor) << "preview frame not read:" << error.what();
        return nullptr;
    }
}

bool PreviewReader::serve(const Request& request)
{
    // The key frame shows while the decoder reads on to the frame asked for; a newer request makes that
    // reading pointless, also one that comes while the decoder reads on: it stops there and the newer request
    // is served next. A request without a first picture is always read to its end, so that a stream of requests
    // (a drag) still shows frames. True when the request jumped (a first picture showed before its frame) or
    // gave up.
    std::function<bool()> newerRequest;
    if (request.nearFirst) {
        if (const std::shared_ptr<Texture> near = read([&] { return m_source->seekNear(request.time); })) {
            publish(near, m_source->frameTime());
            std::unique_lock lock(m_mutex);
            // Decoding on while the view draws the key frame slowed that drawing by 2-4 ms at the 95th percentile
            // (decoding and llvmpipe's drawing share the cores); waiting for it costs the frame asked for as much.
            const std::uint64_t shownSerial = m_shown ? m_shown->serial : 0;
            m_awaitingDrawing = true;
            m_wake.wait_for(lock, kFirstPictureDraws, [&] { return m_drawnSerial >= shownSerial || somethingAsked(); });
            m_awaitingDrawing = false;
            if (somethingAsked())
                return true;
            newerRequest = [this] {
                std::lock_guard lock(m_mutex);
                return m_request || m_nextSource || m_stop;
            };
        }
    }
    const std::shared_ptr<Texture> texture
        = read([&] { return m_source->seek(request.time, request.tolerance, newerRequest); });
    if (m_source->gaveUp())
        return true;
    publish(texture, texture ? m_source->frameTime() : std::nullopt);
    return bool(newerRequest);
}

void PreviewReader::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (m_nextSource) {
            // The old source lets its files go here, on the thread that used it.
            std::shared_ptr<FrameSource> old = std::exchange(m_source, std::exchange(m_nextSource, nullptr));
            m_reducing = false; // the new source converts whole frames until a scrub
            lock.unlock();
            old.reset();
            lock.lock();
            continue;
        }
        if (m_nextComposition) {
            CutComposition composition = *std::exchange(m_nextComposition, std::nullopt);
            lock.unlock();
            if (!m_source || !m_source->recompose(std::move(composition)))
                qCWarning(log::editor) << "the preview keeps the composition it reads: the new one needs a source";
            lock.lock();
            continue;
        }
        if (m_request && m_source) {
            const Request request = *std::exchange(m_request, std::nullopt);
            // A scrub's frame shows a moment before the next one: reduced to what the view draws, it is ready
            // sooner. An exact seek's frame is converted whole.
            const bool reducing = request.tolerance > 0 && m_pictureNeed;
            PictureNeed need = reducing ? m_pictureNeed : PictureNeed();
            m_serving = true;
            lock.unlock();
            if (reducing || m_reducing)
                m_source->setPictureNeed(std::move(need));
            m_reducing = reducing;
            // After a jump (a first picture shown) the next request is as likely anywhere: only a scrub that read
            // on from the frame showing, as each step of a drag does, has the frames after it decoded.
            m_decodedAhead = serve(request);
            lock.lock();
            m_servedAt = std::chrono::steady_clock::now();
            m_serving = false;
            m_nextPrepared = false;
            continue;
        }
        if (m_clock.running() && m_source) {
            const double time = m_clock.now();
            const std::optional<double> before = m_source->frameTime();
            lock.unlock();
            if (std::exchange(m_reducing, false))
                m_source->setPictureNeed({}); // played frames are whole
            const std::shared_ptr<Texture> texture = read([&] { return m_source->texture(time); });
            const std::optional<double> after = m_source->frameTime();
            if (after != before)
                publish(texture, after);
            const std::chrono::steady_clock::time_point played = std::chrono::steady_clock::now();
            const std::optional<double> next = m_source->nextFrameTime();
            lock.lock();
            m_servedAt = played;
            if (somethingAsked())
                continue;
            const double wait = std::clamp(next ? *next - m_clock.now() : kIdleTurn, 0.0005, kLongestWait);
            m_wake.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        if (m_source && m_reducing && !m_decodedAhead) {
            // Just after a step of a drag, while the view draws its frame: the frames after it are decoded, for
            // the next step. A request, or anything else to do, stops this between two frames.
            m_decodedAhead = true;
            lock.unlock();
            read([&] {
                m_source->decodeAhead([this] {
                    std::lock_guard lock(m_mutex);
                    return somethingAsked() || m_clock.running();
                });
                return std::shared_ptr<Texture>();
            });
            lock.lock();
            continue;
        }
        if (m_source && m_reducing) {
            // Standing still after a scrub: the frame showing is converted whole, as it stays in view.
            if (m_wake.wait_until(lock, m_servedAt + kSharpenAfter) == std::cv_status::timeout && !somethingAsked()
                && !m_clock.running()) {
                m_reducing = false;
                lock.unlock();
                if (m_source->setPictureNeed({})) {
                    if (const std::shared_ptr<Texture> texture = read([&] { return m_source->currentTexture(); }))
                        publish(texture, m_source->frameTime());
                }
                lock.lock();
            }
            continue;
        }
        if (m_source && m_shown && !m_nextPrepared) {
            // Idle a while after a frame: the texture the next one goes into is made, and the next frame decoded,
            // now rather than when it is asked for. Not at once: the frame just shown is still being drawn, and a
            // large texture made meanwhile was seen to hold that drawing up (likely through the driver's texture
            // state that all its contexts share; not confirmed).
            if (m_wake.wait_until(lock, m_servedAt + kPrepareAfter) == std::cv_status::timeout && !somethingAsked()
                && !m_clock.running()) {
                m_nextPrepared = true;
                lock.unlock();
                read([&] {
                    m_source->prepareNextFrame();
                    return std::shared_ptr<Texture>();
                });
                lock.lock();
            }
            continue;
        }
        m_wake.wait(lock);
    }
}

} // namespace tavrin
