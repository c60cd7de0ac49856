#pragma once

#include "Platform/Camera/SharedCamera.h"
#include "Project/CaptureMetadata.h"
#include "Project/CaptureOptions.h"
#include "Project/CaptureTarget.h"
#include "Project/RecordingProject.h"
#include "Support/Error.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class CameraRecorder;
class PreparedFrames;
class RecordingSound;
class RecordingWriter;

// One screen recording, from the moment capture begins to the saved project bundle. start() resolves what
// to capture, creates a new bundle folder, and starts the screen stream, the system-audio and microphone
// captures (all feeding capture.mov through the RecordingWriter) and the pointer recorder; stop() finishes
// them and saves the RecordingProject; cancel() discards everything. Each session is ended by exactly one
// stop() or cancel(); a session dropped without either is cancelled.
//
// From the start the bundle holds its metadata and a project marked as being recorded (RecordingMarker), and
// the pointer timeline is written down as it grows (RecordingCheckpoint), so that a recording cut off by a
// crash, a kill or a power cut is completed later from what is there (RecordingRecovery). A stop that fails
// after the first frame leaves its bundle marked, to be completed the same way.
//
// Threads: start, stop and cancel run on the global thread pool and report through their futures (errors
// travel as exceptions in the future). While recording, frames flow from "tavrin.grab" through "tavrin.frames"
// into the writer's "tavrin.encode" thread; audio from libpulse's mainloop threads; the pointer on its own
// threads (CursorRecorder). While system audio is recorded, the program's own playback is moved off the recorded
// sink (OwnPlaybackDiversion), so it is silent and never heard in the recording, also after the sound server
// restarted and system audio was taken again. The first frame waits until each sound source delivered sound
// (sources opened during the countdown, RecordingSound, have by its end). A chosen camera is recorded into
// camera.mov beside it (CameraRecorder); a camera that cannot start is logged ("camera unavailable: ...") and the
// recording goes on without it, and one that goes away while recording ends its track there. A recording of the
// microphone started from the main thread suspends the live microphone meter (MicrophoneLevelMonitor) for its
// whole length; its end, however it comes, lifts the suspension on the main thread.
class RecordingSession : public std::enable_shared_from_this<RecordingSession> {
public:
    class Failure : public Error {
    public:
        enum class Kind {
            noFramesCaptured,          // "No frames were captured. Check that the screen can be recorded ..."
            screenCaptureUnavailable, // why this session cannot record the screen (Wayland, no X11 display)
            alreadyEnded,              // stop() after the session ended
            interruptedUnsaved, // "Tavrin stopped the recording after <time>: <why> What was recorded until then is in
                                // “<bundle>”, but it could not be finished there. <why not> Tavrin finishes it ..."
            interruptedNothingKept, // "Tavrin stopped the recording after <time>: <why> Too little of it had been
                                    // written to keep it as a recording: its folder “<bundle>” was removed." (or
                                    // "could not be removed; you can delete it.")
        };
        Failure(Kind kind, const QString& reason = {});
        Kind kind() const noexcept { return m_kind; }

    private:
        Kind m_kind;
    };

    // Resolves the target, creates "<directory>/Recording <date>.tavrin", starts every capture and returns the
    // running session. Fails with RecordingSession::Failure (no usable screen capture),
    // CaptureTargetResolver::Failure, the bundle's FileError, RecordingWriter::Failure, X11Error or PulseError
    // (the sound server or the chosen microphone); a failed start leaves nothing running and no bundle folder.
    // openCamera opens options.cameraDeviceID: in the program the shared real cameras, so that the live camera
    // preview shows the frames the recording records.
    static QFuture<std::shared_ptr<RecordingSession>> start(const CaptureTarget& target, const CaptureOptions& options,
        const QString& directory, CameraOpener openCamera = sharedQtCameras());
    // The same with the sound sources opened ahead, while the countdown ran (RecordingSound::openAhead): they have
    // delivered by its end, so the first frame does not wait for them. Sources that failed to open, or that are not
    // the ones `options` ask for, are let go and opened afresh. Likewise the memory of the first frames
    // (PreparedFrames::prepareAhead), used when it is ready and made for the target as resolved now.
    static QFuture<std::shared_ptr<RecordingSession>> start(const CaptureTarget& target, const CaptureOptions& options,
        const QString& directory, QFuture<std::shared_ptr<RecordingSound>> soundAhead,
        QFuture<std::shared_ptr<PreparedFrames>> framesAhead, CameraOpener openCamera = sharedQtCameras());

    // Ends the recording and returns the saved project (default render settings, the initial edit); the project
    // has a camera (hasCamera, cameraOffset) when the camera recorded at least one frame, and names where the
    // microphone and system audio were interrupted (microphoneGaps, systemAudioGaps). Fails
    // with RecordingWriter::Failure or the save's error (the bundle stays), or, when no frame was captured,
    // with the screen stream's error or noFramesCaptured (the bundle is removed).
    // After an interruption the project is what capture.mov holds up to its last whole fragment, saved while the
    // disk stays full too (RecordingMarker's reserve); when no stretch of the picture was written whole the bundle
    // is removed and it fails with Failure(interruptedNothingKept), and when the project cannot be saved with
    // Failure(interruptedUnsaved), whose sentence says why the recording stopped and where it is: the bundle stays
    // marked and is completed at a later start.
    QFuture<RecordingProject> stop();
    // Ends the recording and deletes the bundle. Never fails.
    QFuture<void> cancel();

    ~RecordingSession();
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // Seconds since the first captured frame; 0 before it, never negative. Any thread.
    double elapsed() const;
    // The writer's times and counts (RecordingWriter::state()), for the recording's display and the capture
    // test. Valid for the session's whole life.
    const RecordingWriter& writer() const;

    // Called once, on a thread of the recording's, as soon as the recording cannot go on because writing
    // capture.mov failed (a full disk, a disk error); at once when that happened already. Nothing more is recorded
    // from then on; the caller ends the session with stop(), which keeps what was written.
    void setInterruptionHandler(std::function<void()> handler);
    // Once a stop() after an interruption succeeded: what a person is told, why the recording stopped, after how
    // long and where what was recorded is kept. Empty otherwise.
    QString interruptionReport() const;
    // The camera's recorder while one records (its frames feed the live camera preview); null without a camera.
    const CameraRecorder* cameraRecorder() const;
    QString bundleURL() const;
    // What was captured, as filled in at start (duration 0 until stop).
    CaptureMetadata metadata() const;
    // Frames the screen stream grabbed, and dropped because the writer could not take them in time.
    struct FrameCounts {
        int64_t grabbed = 0;
        int64_t dropped = 0;
    };
    FrameCounts frameCounts() const;
    // When each sound source recorded first delivered sound, on the capture clock; nothing for a track not
    // recorded or not heard yet.
    struct FirstSound {
        std::optional<double> systemAudio;
        std::optional<double> microphone;
    };
    FirstSound firstSound() const;

private:
    RecordingSession();
    void startNow(const CaptureTarget& target, const CaptureOptions& options, const QString& directory,
        QFuture<std::shared_ptr<RecordingSound>> soundAhead, QFuture<std::shared_ptr<PreparedFrames>> framesAhead,
        const CameraOpener& openCamera);
    RecordingProject stopNow(double stopTime);
    std::optional<double> keepWhatWasWritten();
    void cancelNow();
    void stopCaptures();
    void keepRecoverable();
    void releaseRecoverable();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
