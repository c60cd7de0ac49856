#pragma once

#include "Shell/AppStage.h"
#include "Support/RawValues.h"

#include <QColor>
#include <QString>

#include <array>

class QSettings;

namespace tavrin {

// The stored form of a tab: the recording tab is "video".
inline constexpr RawValues<CaptureTab, 3> captureTabValues { { "video", "screenshot", "library" } };
constexpr const auto& rawValues(CaptureTab)
{
    return captureTabValues;
}

// What the tab row shows of a tab, and the colour its body is tinted with.
struct CaptureTabInfo {
    QString title; // "Screen recording", "Screenshot", "Library"
    QString symbol;
    QColor accent; // red, link, green
    int digit = 1; // the tab's key is Ctrl and this digit

    // "Screen recording (Ctrl+1)"
    QString tooltip() const;
};

namespace CaptureTabs {
// The tabs in the order of the row and of their keys.
inline constexpr std::array<CaptureTab, 3> all = captureTabValues.cases();
CaptureTabInfo info(CaptureTab tab);

// The tab the capture bar opens on, kept in the settings file under "recorderBar.mode": its raw value.
inline constexpr const char* key = "recorderBar.mode";
// Nothing stored, or a text that is no tab's raw value: the recording tab.
CaptureTab stored(const QSettings& settings);
void store(QSettings& settings, CaptureTab tab);
} // namespace CaptureTabs

} // namespace tavrin
