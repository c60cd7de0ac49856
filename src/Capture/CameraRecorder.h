#pragma once

#include "Platform/Camera/CameraFeed.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrin {

// Records a camera into a bundle's camera.mov while the screen is recorded: a QuickTime movie with one H.264
// video track (libx264, BT.709 4:2:0, no sound) of the first frame's size made even, fragmented like
// capture.mov (a fragment every half second), so a crash keeps what was written up to the last fragment.
//
// Time: each frame carries its arrival on the capture clock (CameraFrame::time); the first frame is time 0 of
// the file and every later one sits at its own time after it, so the camera keeps its real pace. The first
// frame's time, compared with the screen's first frame, gives the project's cameraOffset.
//
// Frames come through a CameraFeed: the real camera in the program, frames fed directly in tests. A frame that
// finds kQueueDepth frames still waiting for the encoder is dropped and counted, so the camera never holds the
// screen recording back; a frame not after the one before is left out. A camera that goes away while it runs
// ends the track where it stood: the file is finished as usual at stop().
//
// Threads: start(), stop() and cancel() come from one controlling thread (the recording session's jobs);
// frames arrive on the feed's delivery thread; conversion, encoding and writing run on "tavrin.camera".
class CameraRecorder {
public:
    using Failure = CameraError;

    // Read together under the recorder's lock.
    struct State {
        bool started = false; // the first frame arrived and started the file
        double firstTime = 0; // its capture time (meaningful once started)
        int64_t frames = 0; // frames handed to the encoder
        int64_t written = 0; // pictures written into the file: the recording holds a camera only when above 0
        int64_t dropped = 0; // frames dropped because the encoder was busy
        bool lost = false; // the camera went away while recording
        QSize size; // the track's pixel size, once started

        bool operator==(const State&) const = default;
    };

    static constexpr int kQueueDepth = 30;
    static constexpr int64_t kBitRate = 6'000'000;

    // Nothing runs and nothing is created until start(). opener opens the camera (openQtCamera in the program).
    explicit CameraRecorder(QString path, CameraOpener opener = openQtCamera);
    // Cancels when neither stop() nor cancel() was called.
    ~CameraRecorder();
    CameraRecorder(const CameraRecorder&) = delete;
    CameraRecorder& operator=(const CameraRecorder&) = delete;

    // Opens the camera, creates the file and starts the camera. Throws Failure: deviceUnavailable when no such
    // camera is connected (nothing is created), cannotConfigure when the camera or the file cannot be opened
    // (nothing is left behind).
    void start(const QString& deviceID);
    // Stops the camera and completes the file; a recorder that wrote no picture (it received none, or its file
    // failed before the first was in) leaves no file. Never fails: a failure while writing is logged (what was
    // written before it stays readable). Blocks.
    void stop();
    // Stops the camera and deletes the file. Blocks.
    void cancel();

    State state() const;
    QString path() const;

    // While recording, each accepted frame is also shown to the observer (the live camera preview), on the
    // delivery thread; set before start().
    void setFrameObserver(std::function<void(const QImage&)> observer);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
