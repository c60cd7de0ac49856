#pragma once

#include "Platform/Camera/CameraFeed.h"

namespace tavrin {

// Opens each camera once, however many want its pictures: the live camera preview and the camera recorder of a
// recording then show and record the same frames of one capture session (a video device opens for one program
// part at a time). The returned opener hands out a feed per call; the camera behind them starts with the first feed
// started and stops with the last one stopped. A camera that goes away is lost for every feed. Any thread.
CameraOpener sharingOpener(CameraOpener opener);

// The program's cameras (openQtCamera), shared as above: one opener for the whole process.
const CameraOpener& sharedQtCameras();

} // namespace tavrin
