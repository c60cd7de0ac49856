/*
 * Gives each capture tab its title, symbol, accent and key digit, and keeps the tab the bar opens
 * on in the settings as its raw value.
 */
#include "CaptureBar/CaptureTabs.h"

#include "Controls/Look.h"

#include <QSettings>

namespace tavrin {

QString CaptureTabInfo::tooltip() const
{
    return QStringLiteral("%1 (Ctrl+%2)").arg(title).arg(digit);
}

namespace CaptureTabs {

CaptureTabInfo info(CaptureTab tab)
{
    switch (tab) {
    case CaptureTab::recording:
        return { QStringLiteral("Screen recording"), QStringLiteral("video"), CaptureStyle::red(), 1 };
    case CaptureTab::screenshot:
        return { QStringLiteral("Screenshot"), QStringLiteral("camera.viewfinder"), CaptureStyle::link(), 2 };
    case CaptureTab::library:
        return { QStringLiteral("Library"), QStringLiteral("square.grid.2x2"), CaptureStyle::green(), 3 };
    }
    return {};
}

CaptureTab stored(const QSettings& settings)
{
    CaptureTab tab = CaptureTab::recording;
    // The result is not looked at, so the recording tab set above stays whenever the stored text
    // names no tab.
    fromString(settings.value(QLatin1String(key)).toString(), tab);
    return tab;
}

void store(QSettings& settings, CaptureTab tab)
{
    settings.setValue(QLatin1String(key), toString(tab));
    // Writes the choice out at once rather than leaving it to QSettings' own later write.
    settings.sync();
}

} // namespace CaptureTabs

} // namespace tavrin
