#pragma once

#include "Capture/CaptureDevices.h"
#include "Project/CaptureOptions.h"
#include "Project/ScreenshotOptions.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavrin {

// What one option chip of the capture bar shows.
struct ChipFace {
    QString title;
    QString symbol; // leading symbol (Icons)
    bool isOn = false;
    bool live = false;
    QString help; // tooltip and accessible name
    // The camera whose live picture leads the chip in place of the symbol (a LiveCameraBadge); empty: the symbol.
    QString badgeCamera = {};
    bool operator==(const ChipFace&) const = default;
};

// One entry of a chip's menu: a divider, or a titled choice (checked: the current value, where the menu marks
// it) that runs choose.
struct ChipMenuEntry {
    QString title; // empty for a divider
    bool checked = false;
    std::function<void()> choose;
    bool isDivider() const { return title.isEmpty(); }
};

// The chips of the capture bar's two capture tabs as plain functions of the options they show: the recording
// tab's camera, microphone and system audio chips, the screenshot tab's timer, pointer and after-capture chips.
// Menus are built from the same state; a choice hands a whole new options value to `store`.
namespace OptionChips {

// A camera's name as the chip shows it: cut at the first " (", then without a trailing " Camera"; the full name
// when that leaves nothing.
QString shortCameraName(const QString& name);

ChipFace cameraChip(const CaptureOptions& options, const QList<CaptureDeviceOption>& cameras);
// hasSignal: the live meter hears sound.
ChipFace microphoneChip(const CaptureOptions& options, const QList<CaptureDeviceOption>& microphones, bool hasSignal);
ChipFace systemAudioChip(const CaptureOptions& options);

// "No camera", then (with cameras) a divider and one entry per camera by full name, which runs chooseCamera.
QList<ChipMenuEntry> cameraMenu(const QList<CaptureDeviceOption>& cameras, const CaptureOptions& options,
    const std::function<void(const CaptureOptions&)>& store,
    const std::function<void(const QString&)>& chooseCamera);
QList<ChipMenuEntry> microphoneMenu(const QList<CaptureDeviceOption>& microphones, const CaptureOptions& options,
    const std::function<void(const CaptureOptions&)>& store,
    const std::function<void(const QString&)>& chooseMicrophone);
QList<ChipMenuEntry> systemAudioMenu(
    const CaptureOptions& options, const std::function<void(const CaptureOptions&)>& store);

ChipFace timerChip(const ScreenshotOptions& options);
ChipFace pointerChip(const ScreenshotOptions& options);
ChipFace afterCaptureChip(const ScreenshotOptions& options);
// The timer's entries: none, 3, 5 and 10 seconds; the pointer's: hide, show; after capture: its three ways.
// The entry of the current value is checked (none for a timer off the list).
QList<ChipMenuEntry> timerMenu(
    const ScreenshotOptions& options, const std::function<void(const ScreenshotOptions&)>& store);
QList<ChipMenuEntry> pointerMenu(
    const ScreenshotOptions& options, const std::function<void(const ScreenshotOptions&)>& store);
QList<ChipMenuEntry> afterCaptureMenu(
    const ScreenshotOptions& options, const std::function<void(const ScreenshotOptions&)>& store);

} // namespace OptionChips

} // namespace tavrin
