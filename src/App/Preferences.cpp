/*
 * Keeps the chosen recordings folder both as a member and in the INI file, with the setter
 * bringing the two in line before it emits, so a slot that reads either one finds the new value.
 */
#include "App/Preferences.h"

#include "Project/RecordingProject.h"

#include <QDir>
#include <QStandardPaths>

namespace tavrin {

namespace {

constexpr const char* kRecordingsDirectory = "recordingsDirectory";

std::optional<QString> readPath(const QSettings& settings, const char* key)
{
    // QSettings reads an INI value with unquoted commas as a string list, so the type test makes
    // such a hand-edited entry absent.
    const QVariant value = settings.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace

Preferences::Preferences(const QString& file, QObject* parent)
    : QObject(parent)
    , m_settings(file, QSettings::IniFormat)
{
    m_recordingsDirectory = readPath(m_settings, kRecordingsDirectory);
}

QString Preferences::defaultFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Tavrin/Tavrin.conf"));
}

Preferences& Preferences::shared()
{
    static Preferences* instance = new Preferences(defaultFile()); // lives for the whole process
    return *instance;
}

void Preferences::setRecordingsDirectory(const std::optional<QString>& folder)
{
    // Empty counts as no choice, as in readPath, so the member means the same before and after a
    // restart.
    const std::optional<QString> value = folder && !folder->isEmpty() ? folder : std::nullopt;
    const bool changed = value != m_recordingsDirectory;
    m_recordingsDirectory = value;
    if (value)
        m_settings.setValue(QLatin1String(kRecordingsDirectory), *value);
    else
        m_settings.remove(QLatin1String(kRecordingsDirectory));
    // Without this, QSettings would write the file later, from the event loop.
    m_settings.sync();
    if (changed)
        emit recordingsDirectoryChanged();
}

QString Preferences::recordingsFolder() const
{
    return m_recordingsDirectory.value_or(RecordingProject::defaultDirectory());
}

} // namespace tavrin
