#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <optional>

namespace tavrin {

// The application's settings, kept in one INI file (a QSettings with an explicit file, so automations can
// use files of their own). Every property is read when the object is made and written back at once on every
// assignment, even of an unchanged value; change signals fire only when a value really changed. Used on the
// main thread only.
class Preferences : public QObject {
    Q_OBJECT

public:
    // Reads the settings stored in file (INI format); a missing file means every default.
    explicit Preferences(const QString& file, QObject* parent = nullptr);

    // The one instance of the application, over defaultFile(); made on first use on the main thread.
    static Preferences& shared();
    // <user config folder>/Tavrin/Tavrin.conf
    static QString defaultFile();

    // The recordings folder chosen in the settings (an absolute path), or absent for the default folder.
    // Stored under "recordingsDirectory" as the path; clearing it removes the key. An empty stored path reads
    // as absent.
    const std::optional<QString>& recordingsDirectory() const { return m_recordingsDirectory; }
    void setRecordingsDirectory(const std::optional<QString>& folder);

    // The recordings folder in use: the chosen one, else RecordingProject::defaultDirectory().
    QString recordingsFolder() const;

    QString fileName() const { return m_settings.fileName(); }

signals:
    void recordingsDirectoryChanged();

private:
    QSettings m_settings;
    std::optional<QString> m_recordingsDirectory;
};

} // namespace tavrin
