#pragma once

#include "Project/RecordingProject.h"

#include <QString>

class QPainter;

namespace tavrin::SelfTest {

// The synthetic project every recording check works on: "Synthetic.tavrin" in `folder`, holding a 6 s
// capture.mov of the test scene (1600 x 1000 at 60 fps), a camera.mov, the pointer timeline of
// makeSyntheticTimeline(), capture metadata of a 60 fps display recording at scale 2 with camera and clicks,
// the default look and the initial edit. Saved before it is returned. Throws FileError for the folder,
// SyntheticMovieError for the movies and the bundle's own errors for the save. Any thread.
RecordingProject makeFixture(const QString& folder);

// The capture movie: 360 frames of the test scene at 60 fps, H.264, a key frame every half second so that a
// still anywhere is read quickly.
void makeSyntheticCapture(const QString& path);
// The camera movie: 172 identical frames at 30 fps, 1280 x 720, a horizontal gradient from dark to bright
// magenta.
void makeSyntheticCamera(const QString& path);

// The pointer timeline in points of the 800 x 500 point display: a move every 1/60 s along an eased path over
// the scene's targets, five clicks (down, and up 0.08 s later) and six key presses, sorted by time.
CursorTimeline makeSyntheticTimeline();

// Paints the test scene at `time` seconds into a width x height picture, top row first: light background, a
// grid every 40 px, three discs (the click targets) and a square that swings left and right near the top.
void draw(QPainter& painter, double time, int width, int height);

// The scene's geometry, which the checks' expectations follow.
inline constexpr int sceneWidth = 1600;
inline constexpr int sceneHeight = 1000;
inline constexpr double fixtureDuration = 6;
inline constexpr double squareSide = 52;
inline constexpr double squareTop = 38;
// Centre x of the moving square at `time`.
double squareCentreX(double time, int width = sceneWidth);

} // namespace tavrin::SelfTest
