/*
 * Reads one settings key on construction, then rewrites or removes it on destruction.
 */
#include "CaptureBar/StoredTabGuard.h"

#include "CaptureBar/CaptureTabs.h"

#include <QSettings>

namespace tavrin {

// m_settingsFile is declared before m_before, so the read uses the filled member, not the
// moved-from parameter.
StoredTabGuard::StoredTabGuard(QString settingsFile)
    : m_settingsFile(std::move(settingsFile))
    , m_before(QSettings(m_settingsFile, QSettings::IniFormat).value(QLatin1String(CaptureTabs::key)))
{
}

StoredTabGuard::~StoredTabGuard()
{
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    if (m_before.isValid())
        settings.setValue(QLatin1String(CaptureTabs::key), m_before);
    else
        settings.remove(QLatin1String(CaptureTabs::key));
}

} // namespace tavrin
