#pragma once

#include "Project/ExportSettings.h"
#include "Project/CaptureOptions.h"
#include "Project/RenderSettings.h"
#include "Project/ScreenshotOptions.h"
#include "Shell/ShortcutSettings.h"
#include "Subtitles/SubtitleSettings.h"

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace tavrin {

// The application's settings, kept in one INI file (a QSettings with an explicit file, so automations can
// use files of their own). Every property is read when the object is made and written back at once on every
// assignment, even of an unchanged value; change signals fire only when a value really changed. Used on the
// main thread only.
//
// Keys: five records stored as compact JSON bytes ("captureOptions", "renderSettings", "exportSettings",
// "screenshotOptions", "shortcutSettings"; a missing, non-byte or undecodable value reads as the default and stays on
// disk until the property is next assigned, and all but a missing one are logged; a record that cannot be encoded
// leaves the stored one; a capture or screenshot option outside what a recording or shot can be made with reads as
// its default and is logged: CaptureOptions::checked, ScreenshotOptions::checked); the Booleans
// "showInDock", "showQuickExportWidget", "copyScreenshotOnSave" (anything but a stored true or false reads as true);
// "subtitleAudioSource" (the raw value; anything but "systemAudio" reads as microphone); "subtitleLocaleID" (default
// "en-US"); the folders "recordingsDirectory" and "screenshotsDirectory" (a path; absent removes the key).
class Preferences : public QObject, public SubtitleSettings {
    Q_OBJECT

public:
    // Reads the settings stored in file (INI format); a missing file means every default, and so does a link, FIFO,
    // device or folder there, which is logged and never opened (fileName() then names a file of this process's own).
    // Each save looks again: a file that has become a link, FIFO, device or folder since is left as it is, and that
    // save and every later one go to a file of this process's own, which takes over every value held.
    // Then, while persists() is true, runs each settings migration that the file has not yet marked as done.
    explicit Preferences(const QString& file, QObject* parent = nullptr);

    // The one instance of the application, over defaultFile(); made on first use on the main thread.
    static Preferences& shared();
    // <user config folder>/Tavrin/Tavrin.conf
    static QString defaultFile();

    // While false (the tours switch it off), the five records are kept in memory only; every other key is
    // still written. Process-wide, main thread; true at start.
    static bool persists();
    static void setPersists(bool persists);

    const CaptureOptions& capture() const { return m_capture; }
    void setCapture(const CaptureOptions& value);
    const RenderSettings& render() const { return m_render; }
    void setRender(const RenderSettings& value);
    const ExportSettings& exportSettings() const { return m_export; }
    void setExportSettings(const ExportSettings& value);
    const ScreenshotOptions& screenshot() const { return m_screenshot; }
    void setScreenshot(const ScreenshotOptions& value);
    // Assigning emits shortcutsAssigned() every time, so the global hot keys are registered again even for an
    // unchanged value.
    const ShortcutSettings& shortcuts() const { return m_shortcuts; }
    void setShortcuts(const ShortcutSettings& value);

    bool showInDock() const { return m_showInDock; }
    void setShowInDock(bool value);
    bool showQuickExportWidget() const { return m_showQuickExportWidget; }
    void setShowQuickExportWidget(bool value);
    bool copyScreenshotOnSave() const { return m_copyScreenshotOnSave; }
    void setCopyScreenshotOnSave(bool value);
    // The recordings library sidebar beside the editors (and the screenshots window's library): one switch for
    // every window. Stored under "workspace.showsLibrary"; anything but a stored true reads as false.
    bool showsLibrary() const { return m_showsLibrary; }
    void setShowsLibrary(bool value);
    SubtitleAudioSource subtitleAudioSource() const override { return m_subtitleAudioSource; }
    void setSubtitleAudioSource(SubtitleAudioSource value);
    const QString& subtitleLocaleID() const override { return m_subtitleLocaleID; }
    void setSubtitleLocaleID(const QString& value) override;

    // The recordings folder chosen in the settings (an absolute path), or absent for the default folder.
    // Stored under "recordingsDirectory" as the path; clearing it removes the key. An empty stored path reads
    // as absent.
    const std::optional<QString>& recordingsDirectory() const { return m_recordingsDirectory; }
    void setRecordingsDirectory(const std::optional<QString>& folder);
    // The screenshots folder, the same way under "screenshotsDirectory"; absent: the screenshots' own default.
    const std::optional<QString>& screenshotsDirectory() const { return m_screenshotsDirectory; }
    void setScreenshotsDirectory(const std::optional<QString>& folder);

    // The recordings folder in use: the chosen one, else RecordingProject::defaultDirectory().
    QString recordingsFolder() const;

    QString fileName() const { return m_settings->fileName(); }

signals:
    void captureChanged();
    void renderChanged();
    void exportSettingsChanged();
    void screenshotChanged();
    void shortcutsChanged();
    void showInDockChanged();
    void showQuickExportWidgetChanged();
    void copyScreenshotOnSaveChanged();
    void showsLibraryChanged();
    void subtitleAudioSourceChanged();
    void subtitleLocaleIDChanged();
    void recordingsDirectoryChanged();
    void screenshotsDirectoryChanged();
    // Every assignment of shortcuts (changed or not): the hot keys follow it.
    void shortcutsAssigned();
    // Every assignment of showInDock (changed or not): the activation policy follows it.
    void showInDockAssigned();

private:
    template <class T, class WriteBack>
    void update(T& field, const T& value, void (Preferences::*changed)(), WriteBack writeBack);
    template <class T> void storeRecord(const char* key, const T& value);
    void storeValue(const char* key, const QVariant& value);
    void storeFolder(const char* key, const std::optional<QString>& folder);
    // The settings a save goes to: the file in use while it is a regular file (or missing), else a file of the
    // process's own from then on.
    QSettings& writable();
    void migrate();

    std::unique_ptr<QSettings> m_settings;
    CaptureOptions m_capture;
    RenderSettings m_render;
    ExportSettings m_export;
    ScreenshotOptions m_screenshot;
    ShortcutSettings m_shortcuts;
    bool m_showInDock = true;
    bool m_showQuickExportWidget = true;
    bool m_copyScreenshotOnSave = true;
    bool m_showsLibrary = false;
    SubtitleAudioSource m_subtitleAudioSource = SubtitleAudioSource::microphone;
    QString m_subtitleLocaleID;
    std::optional<QString> m_recordingsDirectory;
    std::optional<QString> m_screenshotsDirectory;
};

} // namespace tavrin
