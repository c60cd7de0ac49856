#pragma once

#include "Screenshots/ScreenshotCanvas.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace tavrin {

// The values the canvas image overlay works on but does not own: the workspace's open canvas, written back whole
// once for each change a gesture makes, and the editor's selected picture; and what a click on empty stage tells
// the editor (it clears its annotation selection there).
struct CanvasImageOverlayHost {
    std::function<const ScreenshotCanvas&()> canvas;
    std::function<void(const ScreenshotCanvas& canvas)> setCanvas;
    std::function<std::optional<QUuid>()> selectedImage;
    std::function<void(const std::optional<QUuid>& id)> setSelectedImage;
    std::function<void()> onBackgroundTap;
};

} // namespace tavrin
