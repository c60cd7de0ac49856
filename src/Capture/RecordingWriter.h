#pragma once

#include "Platform/Media/MediaOwners.h"
#include "Support/Error.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin {

struct AudioChunk;
struct CapturedFrame;

// Writes capture.mov, the main recording of a bundle, in real time: a QuickTime movie with one H.264 video
// track (libx264, BT.709, 4:2:0) and up to two 48 kHz stereo float PCM tracks, always in the order video,
// system audio, microphone. The file is fragmented (a fragment every half second), so a crash loses at most
// the last second of what had arrived.
//
// Time: every input is stamped on the monotonic clock (Support/Clock.h). The first video frame that reaches
// the writer is time 0 of the file; audio captured before it is not written. Audio is placed by its own
// stamps on that clock: sound that arrives late (the sound server can be a second or two behind) still goes
// to its place, and only a gap that stays empty kLateAudioSeconds becomes silence, so sound stays in step with
// the picture. Only video frames are ever dropped: when the encoder is still busy with kVideoQueueDepth
// frames, a new frame is dropped and counted. Frames are placed on the frame-rate grid counted from the first
// frame, each at the step nearest its time (moved by at most half an interval), one frame a step: of two frames
// nearest one step the second is left out, so the video counts correctly at its frame rate.
//
// Threads: appendVideo() is called by the one thread that delivers screen frames; the audio appends by the
// audio capture threads (they never block). Conversion to the video's pixel format happens on the caller's
// thread; encoding and writing on the writer's own thread ("tavrin.encode"). finish() and cancel() come from
// the controlling thread, after the inputs have stopped.
class RecordingWriter {
public:
    class Failure : public Error {
    public:
        enum class Kind {
            cannotCreateWriter, // "Could not create a recording at <path>."
            writerFailed,       // "Recording failed: <reason>"
            diskFull,           // "There is no space left on the disk that holds the recording."
        };
        Failure(Kind kind, const QString& payload, QString detail = {});
        Kind kind() const noexcept { return m_kind; }

    private:
        Kind m_kind;
    };

    // Times and counts, read together under the writer's lock. Times are monotonic seconds.
    struct State {
        bool started = false;          // a first video frame arrived
        double firstTime = 0;          // its time: time 0 of the file (meaningful once started)
        double lastTime = 0;           // the grid step of the last video frame accepted (or of the held frame)
        int64_t videoFrames = 0;       // video frames accepted for encoding, the held frame included
        int64_t droppedFrames = 0;     // video frames dropped because the encoder was busy
        int64_t microphoneReceived = 0;   // microphone chunks handed to the writer, written or not
        int64_t microphoneAppended = 0;   // microphone chunks written (wholly or in part)
        double firstMicrophoneTime = -1;  // the first microphone chunk's time; -1 before one arrived
        int64_t systemAudioAppended = 0;  // system-audio chunks written (wholly or in part)
        double systemAudioEnd = -1;       // capture time up to which system audio has arrived; -1 before any
        double microphoneEnd = -1;        // the same for the microphone

        bool operator==(const State&) const = default;
    };

    // Sound captured this long ago that has still not arrived is written as silence, so the file keeps every
    // track up to its last fragments even when a device stalls; sound later than that finds its place filled
    // and is left out. The sound server can deliver a second or two late on a loaded machine.
    static constexpr double kLateAudioSeconds = 3.0;
    // A quarter second at 60 frames a second: on a busy machine the encoder's threads stall about that long.
    static constexpr int kVideoQueueDepth = 16;
    static constexpr int kSampleRate = 48000;

    // What the writer's first frames use, made ahead of a recording (while its countdown runs) for the video of
    // pixelSize at frameRate: the encoder, opened (on a busy machine that takes a tenth of a second), and pictures
    // for the encoder's queue, written through once: a conversion into a fresh picture costs several times one into
    // a picture used before (its pages are faulted in as it is written), and the first frames would pay that.
    struct Prepared {
        QSize size;
        int frameRate = 0;
        EncoderContext encoder;
        std::vector<FrameHandle> pictures; // at most what the queue can use
    };
    // Throws Failure(writerFailed) when the encoder cannot start.
    static Prepared prepare(QSizeF pixelSize, int frameRate, int pictureCount);

    // Creates the file at path (replacing nothing: the bundle is new) and starts writing. pixelSize is rounded
    // to the video's even size (evenSize). What `prepared` holds is used when it was made for this size and frame
    // rate; the writer makes the rest itself. Throws Failure: cannotCreateWriter when the file or the muxer cannot
    // be made, writerFailed when the encoder cannot start.
    RecordingWriter(const QString& path, QSizeF pixelSize, int frameRate, bool systemAudio, bool microphone);
    RecordingWriter(const QString& path, QSizeF pixelSize, int frameRate, bool systemAudio, bool microphone,
        Prepared prepared);
    // Cancels writing when neither finish() nor cancel() was called.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // One grabbed frame. A frame of another size than the video is cropped (one extra row or column from
    // rounding) or scaled to it. Dropped when the encoder is busy, when the writer has stopped, or when its
    // nearest step of the frame-rate grid is not after the last frame's.
    void appendVideo(const CapturedFrame& frame);
    // One run of captured audio (48 kHz stereo float). Ignored when that track does not exist.
    void appendSystemAudio(AudioChunk&& chunk);
    void appendMicrophone(AudioChunk&& chunk);

    // The recording ends at stopTime: no frame after it is taken, and no sound past it is written. Any thread;
    // call as soon as the stop time is known, before the inputs stop.
    void endAt(double stopTime);

    // Ends the picture at stopTime: when a step of the frame-rate grid lies after the last frame and at or before
    // stopTime, the last frame is shown again at the last such step, so a screen that stood still at the end keeps
    // its full length. Returns the recording's duration in seconds (0 when no frame arrived). Call once the screen
    // stream has stopped.
    double holdLastFrame(double stopTime);

    // Waits until audio has arrived up to captureTime on every audio track, or timeoutSeconds passed, so the
    // last moments of sound are in the file before the audio captures are stopped.
    void waitForAudio(double captureTime, double timeoutSeconds) const;

    // Called once, on the writer's thread, when writing fails (a full disk, a disk or encoder error), with the
    // failure finish() will throw; at once, on the calling thread, when writing has already failed. By then the file
    // is closed and ends with its last whole fragment (what a full disk took of the next one is cut off), and nothing
    // more is written. The handler must not call back into the writer's finish() or cancel().
    void setFailureHandler(std::function<void(const Failure&)> handler);

    // Drains the encoder, fills each audio track with silence up to the duration, writes the movie's end and
    // closes the file. Throws Failure(diskFull) when the disk filled up while writing, Failure(writerFailed) when
    // anything else failed. Blocks.
    void finish();
    // Stops writing at once and closes the file, which is left as it is (the caller deletes it).
    void cancel();

    State state() const;
    bool hasSystemAudioTrack() const;
    bool hasMicrophoneTrack() const;
    // True from creation until finish(), cancel() or a failure while writing.
    bool isWriting() const;
    QSize videoSize() const;
    QString path() const;

    // Seconds since the first video frame by the monotonic clock; 0 before it, never negative. Any thread.
    double elapsed() const;

    // A pixel length rounded to the nearest integer (halves away from zero), then down to an even number, at
    // least 2.
    static int evenLength(double pixels);
    static QSize evenSize(QSizeF pixels);
    // The average video bit rate: width x height x frameRate x 0.08 bits a second, within 8 and 120 Mbit/s.
    static int64_t bitRate(QSize size, int frameRate);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
