#pragma once

// A camera the tests feed: test machines have no camera, so pictures the test makes enter through the
// program's own camera interface (CameraFeed), and everything after it runs as in the program.

#include "Platform/Camera/CameraFeed.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <mutex>
#include <vector>

namespace tavrin::test {

// What the test feeds into. It outlives the feeds the code under test owns, so the test may go on feeding after a
// feed was let go (its frames then go nowhere).
struct FeedLine {
    std::mutex lock;
    CameraFeed::FrameHandler frames; // guarded by lock: the started feed's handlers
    CameraFeed::LossHandler lost; // guarded by lock
    int opened = 0; // guarded by lock: how often the camera was opened

    // Delivers a frame stamped now, as a camera's frame is stamped on arrival; returns its time.
    double feed(const QImage& image);
    // The camera goes away: the started feed is told, and takes no more frames.
    void unplug();
};

// Opens the fed camera under the id "fed"; any other id is a camera that is not connected.
CameraOpener fedOpener(std::shared_ptr<FeedLine> line);

QImage filled(QSize size, QColor colour);

// Feeds `count` frames at `rate` a second, paced by the clock as a camera delivers them; returns their times.
std::vector<double> feedFrames(FeedLine& line, const QImage& image, int count, double rate);

} // namespace tavrin::test
