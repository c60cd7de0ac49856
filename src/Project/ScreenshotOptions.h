#pragma once

#include "Support/Json.h"
#include "Support/RawValues.h"

#include <QStringList>

namespace tavrin {

// How a screenshot is taken and what happens to it afterwards. The member initializers are the defaults.
struct ScreenshotOptions {
    enum class AfterCapture { openInEditor, copyToClipboard, saveOnly };

    int timer = 0; // seconds to wait before the shot; below 1 means none
    bool hideCursor = true; // leave the pointer out of the picture
    AfterCapture afterCapture = AfterCapture::openInEditor;

    // The longest timer a shot waits for: the longest the capture bar offers.
    static constexpr int kMaxTimer = 10;

    bool operator==(const ScreenshotOptions&) const = default;

    // These options with a timer below 0 or above kMaxTimer replaced by the default (none); "timer" is added to
    // `replaced` then, when given.
    ScreenshotOptions checked(QStringList* replaced = nullptr) const;

    // {"timer", "hideCursor", "afterCapture"}: all required, other keys ignored. An "afterCapture" that names none
    // of the actions fails like a missing key, so the stored value as a whole falls back to the defaults.
    static ScreenshotOptions fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
    // The stored form: compact, the keys in the order timer, hideCursor, afterCapture.
    QByteArray toBytes() const;
};

inline constexpr RawValues<ScreenshotOptions::AfterCapture, 3> afterCaptureValues { { "openInEditor", "copyToClipboard",
    "saveOnly" } };
constexpr const auto& rawValues(ScreenshotOptions::AfterCapture)
{
    return afterCaptureValues;
}

} // namespace tavrin
