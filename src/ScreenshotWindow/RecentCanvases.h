#pragma once

#include "Library/RecentItem.h"

#include <QList>

namespace tavrin {

class ScreenshotLibrary;
class ScreenshotWindows;
class ScreenshotWorkspace;

// The saved screenshot canvases as the recent list shows them, and how one is opened from there.
namespace RecentCanvases {

// One item per listed canvas, in the library's order: named as the canvas, dated by its last change, with its
// preview image and that image's version.
QList<RecentItem> items(const ScreenshotLibrary& library);

// Opens the item's canvas in the workspace (nothing happens there when it is already open or cannot be read),
// then shows the screenshots window.
void open(const RecentItem& item, ScreenshotWorkspace& workspace, ScreenshotWindows& windows);

} // namespace RecentCanvases

} // namespace tavrin
