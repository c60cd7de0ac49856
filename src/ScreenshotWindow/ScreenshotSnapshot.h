#pragma once

#include "ScreenshotWindow/ScreenshotTool.h"

#include <QImage>
#include <QUuid>

#include <optional>

namespace tavrin {

// A frozen editor state for documentation renders: the stage shows canvasImage (a finished picture of the
// canvas) in place of the live preview, and the editor starts with this selected image and tool.
struct ScreenshotSnapshot {
    QImage canvasImage;
    std::optional<QUuid> selectedImage;
    std::optional<ScreenshotTool> tool;
};

} // namespace tavrin
