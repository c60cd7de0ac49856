#pragma once

#include "Support/RawValues.h"

#include <QString>

#include <optional>

namespace tavrin {

// The screenshots editor's canvas tools, in the rail's order. The editor keeps an optional tool: none means
// selecting and moving.
enum class ScreenshotTool { rectangle, ellipse, arrow, freehand, highlight, blur, steps, crop };

inline constexpr RawValues<ScreenshotTool, 8> screenshotToolValues { { "rectangle", "ellipse", "arrow", "freehand",
    "highlight", "blur", "steps", "crop" } };
constexpr const auto& rawValues(ScreenshotTool) { return screenshotToolValues; }

// The tool named exactly by raw (case-sensitive); none for any other text.
inline std::optional<ScreenshotTool> screenshotTool(const QString& raw)
{
    ScreenshotTool tool = ScreenshotTool::rectangle;
    if (!screenshotToolValues.fromString(raw, tool))
        return std::nullopt;
    return tool;
}

} // namespace tavrin
