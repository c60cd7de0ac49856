#pragma once

#include "Composition/CutComposition.h"
#include "Playback/PlaybackClock.h"

#include <QSizeF>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrin {

class FrameSource;
class Texture;

// Reads one composition's picture for the preview on a thread of its own: it goes where it is sent (an exact
// seek, or a scrub that takes any frame within a tolerance) and, while its clock runs, decodes on to the frame
// showing at the clock's time, waiting on a condition variable until the next frame is due. It never runs ahead
// of the clock and never drops a request for a newer one: of several requests only the newest is served.
//
// The frame source is used only on the reader's thread (a new one is handed over with replaceSource); the frame
// showing is published under the reader's lock, and `onFrame` is called on the reader's thread after each new
// frame (it must be quick: post a notice, nothing more). The texture is the source's one texture, whose pixels
// change when a newer frame shows; the render thread runs jobs in order, so a frame drawn reads a whole picture.
//
// Threads: every member may be called from any thread; the destructor stops and joins the thread.
class PreviewReader {
public:
    struct Shown {
        std::shared_ptr<Texture> texture; // nullptr where nothing shows
        double time = 0; // the output time the frame begins to show
        std::uint64_t serial = 0; // grows with every frame shown
    };

    PreviewReader(std::shared_ptr<FrameSource> source, const char* threadName, std::function<void()> onFrame);
    ~PreviewReader();

    PreviewReader(const PreviewReader&) = delete;
    PreviewReader& operator=(const PreviewReader&) = delete;

    // Goes to an output time (with a tolerance in seconds, 0 for exact); the clock moves there and keeps
    // running or standing as it did. With `nearFirst`, a move the decoder must seek for shows the key frame
    // before the time as soon as it is decoded, then the frame asked for (unless a newer request came meanwhile,
    // also while decoding on to it: the decoding stops and the newer one is served instead).
    void seek(double time, double tolerance = 0, bool nearFirst = false);
    // Runs the clock from where it stands, or stops it there.
    void play();
    void pause();
    // Reads another composition from now on; the next seek says where.
    void replaceSource(std::shared_ptr<FrameSource> source);
    // Reads another composition of the same files with the source it has (FrameSource::recompose, on the
    // reader's thread), its decoder kept where it stands; the next seek says where. One the source cannot take
    // is dropped (logged) and the reader keeps the composition it had.
    void recompose(CutComposition composition);
    // The most pixels the whole picture of the frame at an output time is drawn over (the same type as
    // FrameSource::PictureNeed, whose header this one does not pull in), for this source and the ones handed over
    // later. A scrub's frames are converted reduced to it; once the reader has stood still a tenth of a second,
    // the frame showing is converted whole and shown again. Exact seeks and playback convert whole frames. Called
    // on the reader's thread, so it must hold its own copies of what it reads.
    using PictureNeed = std::function<QSizeF(double outputTime)>;
    void setPictureNeed(PictureNeed need);
    // The need last set (for tests: what the controller sent).
    PictureNeed pictureNeed() const;

    // Where the reader stands on the output timeline (its clock).
    double time() const { return m_clock.now(); }
    PlaybackClock& clock() { return m_clock; }
    // The newest frame shown; absent before the first.
    std::optional<Shown> shown() const;
    // A view drew the frame with this serial (Shown::serial). After a key frame shown first, the reader waits for
    // it to be drawn (a frame's time at most) before it decodes on: the two would share the cores.
    void drawn(std::uint64_t serial);
    // Whether a request is still being served (a seek not yet shown).
    bool busy() const;

private:
    struct Request {
        double time = 0;
        double tolerance = 0;
        bool nearFirst = false;
    };

    void run();
    void publish(const std::shared_ptr<Texture>& texture, std::optional<double> time);
    // Serves a request on the reader's thread, without the lock. True when it jumped (a first picture showed
    // before the frame asked for) or gave up for a newer request.
    bool serve(const Request& request);
    std::shared_ptr<Texture> read(const std::function<std::shared_ptr<Texture>()>& reading);
    // Whether the reader has something else to turn to: a request, a new source or composition, or its end. Called
    // with m_mutex held.
    bool somethingAsked() const;

    PlaybackClock m_clock;
    std::function<void()> m_onFrame;

    // Guarded by m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_request;
    std::shared_ptr<FrameSource> m_nextSource; // handed over at the thread's next turn
    std::optional<CutComposition> m_nextComposition; // for the source, after any new one was handed over
    PictureNeed m_pictureNeed;
    bool m_serving = false;
    std::uint64_t m_drawnSerial = 0; // the newest frame a view drew
    bool m_awaitingDrawing = false; // the reader waits for a view to draw the frame it showed
    // Whether the source readied its next frame since it last served a request (FrameSource::prepareNextFrame).
    bool m_nextPrepared = false;
    bool m_stop = false;
    std::optional<Shown> m_shown;

    // Reader thread only.
    std::shared_ptr<FrameSource> m_source;
    bool m_reducing = false; // the source was given the picture need, for a scrub
    bool m_decodedAhead = false; // since the last scrub, or no need to (FrameSource::decodeAhead)
    // When the last request was served or the last frame played: the idle work after it (the whole frame after
    // a scrub, then the next frame's preparation) counts from here.
    std::chrono::steady_clock::time_point m_servedAt = std::chrono::steady_clock::now();
    std::thread m_thread;
};

} // namespace tavrin
