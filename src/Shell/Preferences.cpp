#include "Shell/Preferences.h"

#include "Project/RecordingProject.h"
#include "Shell/SharedPreferencesFile.h"
#include "Support/AtomicFile.h"
#include "Support/Error.h"
#include "Support/Log.h"
#include "Support/SaveTrouble.h"
#include "Support/StoredValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace tavrin {

namespace {

constexpr const char* kCaptureOptions = "captureOptions";
constexpr const char* kRenderSettings = "renderSettings";
constexpr const char* kExportSettings = "exportSettings";
constexpr const char* kScreenshotOptions = "screenshotOptions";
constexpr const char* kShortcutSettings = "shortcutSettings";
constexpr const char* kShowInDock = "showInDock";
constexpr const char* kShowQuickExportWidget = "showQuickExportWidget";
constexpr const char* kCopyScreenshotOnSave = "copyScreenshotOnSave";
constexpr const char* kShowsLibrary = "workspace.showsLibrary";
constexpr const char* kSubtitleAudioSource = "subtitleAudioSource";
constexpr const char* kSubtitleLocaleID = "subtitleLocaleID";
constexpr const char* kRecordingsDirectory = "recordingsDirectory";
constexpr const char* kScreenshotsDirectory = "screenshotsDirectory";
constexpr const char* kMigratedDefaultPadding = "migratedDefaultPadding";
constexpr const char* kMigratedCursorDefault2x = "migratedCursorDefault2x";
constexpr const char* kRecordingsShowsLibrary = "recordings.showsLibrary";

bool g_persists = true; // main thread only

QVariant stored(const QSettings& settings, const char* key)
{
    return settings.value(QLatin1String(key));
}

std::optional<QString> readPath(const QSettings& settings, const char* key)
{
    const QVariant value = stored(settings, key);
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

// A record stored as JSON bytes; a damaged one (a value of the wrong type included) is left on disk, logged, and
// reads as the default: the next assignment replaces it.
template <class T> T readRecord(const QSettings& settings, const char* key, const T& fallback)
{
    const QVariant value = stored(settings, key);
    if (!value.isValid())
        return fallback;
    if (value.typeId() != QMetaType::QByteArray) {
        qCWarning(log::app) << "the stored" << key << "is not a record; the defaults are used";
        return fallback;
    }
    try {
        return json::decode<T>(value.toByteArray());
    } catch (const JsonError& error) {
        qCWarning(log::app).noquote() << "the stored" << key << "does not read; the defaults are used:"
                                      << error.message();
        return fallback;
    }
}

// A record of the capture or screenshot options: a value nothing can be made with (checked()) reads as its default,
// and is logged.
template <class T> T readCheckedRecord(const QSettings& settings, const char* key)
{
    QStringList replaced;
    const T value = readRecord(settings, key, T()).checked(&replaced);
    if (!replaced.isEmpty())
        qCWarning(log::app).noquote() << "the stored" << key << "hold values out of range; the defaults are used for"
                                      << replaced.join(QStringLiteral(", "));
    return value;
}

bool nearly(double value, double target)
{
    return std::abs(value - target) < 0.0001;
}

std::optional<QString> folderValue(const std::optional<QString>& folder)
{
    return folder && !folder->isEmpty() ? folder : std::nullopt;
}

// Qt reads and writes a settings file by its name: it waits for ever on a FIFO, and its save replaces whatever a
// link leads to. So only a regular file of that name (or nothing yet) is handed to it. Anything else there is
// left as it is, and this process keeps its settings in a file of its own; the file goes with the process.
std::optional<QString> refusalOf(const QString& file)
{
    try {
        return AtomicFile::refusal(file);
    } catch (const FileError& error) {
        const QString why = AtomicFile::whyUnwritable(file);
        return why.isEmpty() ? error.detail() : why;
    }
}

// The settings then last only as long as the process: the user is told, with the file and why.
void tellNotUsed(const QString& file, const QString& refusal)
{
    SaveTrouble::tell(QStringLiteral("Tavrin does not use its settings file \u201c%1\u201d: %2. What changes now lasts "
                                     "only until Tavrin quits; the file is left as it is.")
                          .arg(file, refusal));
}

// The folder of this process's stand-in files, made on first use. It goes with the application object: the
// process ends without destroying its statics (see main()).
QTemporaryDir& standIns()
{
    static QTemporaryDir* folder = [] {
        auto* made = new QTemporaryDir(QDir(QDir::tempPath()).filePath(QStringLiteral("Tavrin-settings-XXXXXX")));
        qAddPostRoutine([] { standIns().remove(); });
        return made;
    }();
    return *folder;
}

QString standIn(const QString& file)
{
    static int made = 0;
    const QString name = QStringLiteral("%1-%2").arg(QString::number(++made), QFileInfo(file).fileName());
    return QDir(standIns().path()).filePath(name);
}

QString usableFile(const QString& file)
{
    const std::optional<QString> refusal = refusalOf(file);
    if (!refusal)
        return file;
    qCWarning(log::app).noquote() << "The settings file" << file << "is not used:" << *refusal
                                  << "- Tavrin starts with the default settings, keeps them until it quits and"
                                  << "leaves that file as it is.";
    tellNotUsed(file, *refusal);
    return standIn(file);
}

} // namespace

Preferences::Preferences(const QString& file, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(usableFile(file), QSettings::IniFormat))
    , m_export(ExportSettings::defaultSettings())
{
    m_capture = readCheckedRecord<CaptureOptions>(*m_settings, kCaptureOptions);
    m_render = readRecord(*m_settings, kRenderSettings, RenderSettings::defaultSettings());
    m_export = readRecord(*m_settings, kExportSettings, ExportSettings::defaultSettings());
    m_screenshot = readCheckedRecord<ScreenshotOptions>(*m_settings, kScreenshotOptions);
    m_shortcuts = readRecord(*m_settings, kShortcutSettings, ShortcutSettings());
    m_recordingsDirectory = readPath(*m_settings, kRecordingsDirectory);
    m_screenshotsDirectory = readPath(*m_settings, kScreenshotsDirectory);
    m_copyScreenshotOnSave = readStoredBool(stored(*m_settings, kCopyScreenshotOnSave), true);
    m_showsLibrary = readStoredBool(stored(*m_settings, kShowsLibrary), false);
    m_showQuickExportWidget = readStoredBool(stored(*m_settings, kShowQuickExportWidget), true);
    m_showInDock = readStoredBool(stored(*m_settings, kShowInDock), true);
    m_subtitleAudioSource = stored(*m_settings, kSubtitleAudioSource).toString() == QLatin1String("systemAudio")
        ? SubtitleAudioSource::systemAudio
        : SubtitleAudioSource::microphone;
    const QVariant locale = stored(*m_settings, kSubtitleLocaleID);
    m_subtitleLocaleID = locale.typeId() == QMetaType::QString ? locale.toString() : QStringLiteral("en-US");
    migrate();
}

// Each migration marks itself done before it changes anything, so it runs once even if the change fails.
void Preferences::migrate()
{
    if (persists() && !stored(*m_settings, kMigratedDefaultPadding).isValid()) {
        storeValue(kMigratedDefaultPadding, true);
        if (nearly(m_render.padding, 0.06)) {
            RenderSettings render = m_render;
            render.padding = 0.1;
            setRender(render);
        }
    }
    if (persists() && !stored(*m_settings, kMigratedCursorDefault2x).isValid()) {
        storeValue(kMigratedCursorDefault2x, true);
        RenderSettings render = m_render;
        if (nearly(render.cursor.scale, 1))
            render.cursor.scale = 2;
        setRender(render);
    }
    if (persists() && !m_settings->contains(QLatin1String(kShowsLibrary))) {
        // The carried value is the one this launch shows: the switch was read before the key existed.
        m_showsLibrary = readStoredBool(stored(*m_settings, kRecordingsShowsLibrary), false);
        storeValue(kShowsLibrary, m_showsLibrary);
    }
}

QString Preferences::defaultFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Tavrin/Tavrin.conf"));
}

Preferences& Preferences::shared()
{
    // Lives for the whole process.
    static Preferences* instance = new Preferences(SharedPreferencesFile::claim().value_or(defaultFile()));
    return *instance;
}

bool Preferences::persists()
{
    return g_persists;
}

void Preferences::setPersists(bool persists)
{
    g_persists = persists;
}

template <class T> void Preferences::storeRecord(const char* key, const T& value)
{
    if (!persists())
        return;
    QByteArray bytes;
    try {
        // Records whose stored form fixes its key order write it themselves.
        if constexpr (requires { value.toBytes(); })
            bytes = value.toBytes();
        else
            bytes = json::toCompactBytes(value.toJson());
    } catch (const JsonError& error) {
        // A value that cannot be written (a number that is not finite) leaves the stored one in place.
        qCWarning(log::app) << "could not store" << key << ":" << error.message();
        return;
    }
    storeValue(key, bytes);
}

QSettings& Preferences::writable()
{
    const QString file = m_settings->fileName();
    const std::optional<QString> refusal = refusalOf(file);
    if (!refusal)
        return *m_settings;
    qCWarning(log::app).noquote() << "The settings file" << file << "is no longer used:" << *refusal
                                  << "- Tavrin keeps its settings in a file of its own until it quits and leaves"
                                  << "that file as it is.";
    tellNotUsed(file, *refusal);
    auto own = std::make_unique<QSettings>(standIn(file), QSettings::IniFormat);
    for (const QString& key : m_settings->allKeys())
        own->setValue(key, m_settings->value(key));
    // Every save is synced at once, so the settings let go have nothing pending that their end would write.
    m_settings = std::move(own);
    return *m_settings;
}

void Preferences::storeValue(const char* key, const QVariant& value)
{
    QSettings& settings = writable();
    settings.setValue(QLatin1String(key), value);
    SaveTrouble::sync(settings, QStringLiteral("its settings"));
}

void Preferences::storeFolder(const char* key, const std::optional<QString>& folder)
{
    QSettings& settings = writable();
    if (folder)
        settings.setValue(QLatin1String(key), *folder);
    else
        settings.remove(QLatin1String(key));
    SaveTrouble::sync(settings, QStringLiteral("its settings"));
}

// Every setter: store the value, write it back whether or not it changed, and signal only a change.
template <class T, class WriteBack>
void Preferences::update(T& field, const T& value, void (Preferences::*changed)(), WriteBack writeBack)
{
    const bool differs = !(field == value);
    field = value;
    writeBack(field);
    if (differs)
        emit(this->*changed)();
}

void Preferences::setCapture(const CaptureOptions& value)
{
    update(m_capture, value, &Preferences::captureChanged, [this](const auto& v) { storeRecord(kCaptureOptions, v); });
}

void Preferences::setRender(const RenderSettings& value)
{
    update(m_render, value, &Preferences::renderChanged, [this](const auto& v) { storeRecord(kRenderSettings, v); });
}

void Preferences::setExportSettings(const ExportSettings& value)
{
    update(m_export, value, &Preferences::exportSettingsChanged,
        [this](const auto& v) { storeRecord(kExportSettings, v); });
}

void Preferences::setScreenshot(const ScreenshotOptions& value)
{
    update(m_screenshot, value, &Preferences::screenshotChanged,
        [this](const auto& v) { storeRecord(kScreenshotOptions, v); });
}

void Preferences::setShortcuts(const ShortcutSettings& value)
{
    update(m_shortcuts, value, &Preferences::shortcutsChanged,
        [this](const auto& v) { storeRecord(kShortcutSettings, v); });
    emit shortcutsAssigned();
}

void Preferences::setShowInDock(bool value)
{
    update(m_showInDock, value, &Preferences::showInDockChanged, [this](bool v) { storeValue(kShowInDock, v); });
    emit showInDockAssigned();
}

void Preferences::setShowQuickExportWidget(bool value)
{
    update(m_showQuickExportWidget, value, &Preferences::showQuickExportWidgetChanged,
        [this](bool v) { storeValue(kShowQuickExportWidget, v); });
}

void Preferences::setCopyScreenshotOnSave(bool value)
{
    update(m_copyScreenshotOnSave, value, &Preferences::copyScreenshotOnSaveChanged,
        [this](bool v) { storeValue(kCopyScreenshotOnSave, v); });
}

void Preferences::setShowsLibrary(bool value)
{
    update(m_showsLibrary, value, &Preferences::showsLibraryChanged, [this](bool v) { storeValue(kShowsLibrary, v); });
}

void Preferences::setSubtitleAudioSource(SubtitleAudioSource value)
{
    update(m_subtitleAudioSource, value, &Preferences::subtitleAudioSourceChanged,
        [this](SubtitleAudioSource v) { storeValue(kSubtitleAudioSource, toString(v)); });
}

void Preferences::setSubtitleLocaleID(const QString& value)
{
    update(m_subtitleLocaleID, value, &Preferences::subtitleLocaleIDChanged,
        [this](const QString& v) { storeValue(kSubtitleLocaleID, v); });
}

void Preferences::setRecordingsDirectory(const std::optional<QString>& folder)
{
    update(m_recordingsDirectory, folderValue(folder), &Preferences::recordingsDirectoryChanged,
        [this](const auto& v) { storeFolder(kRecordingsDirectory, v); });
}

void Preferences::setScreenshotsDirectory(const std::optional<QString>& folder)
{
    update(m_screenshotsDirectory, folderValue(folder), &Preferences::screenshotsDirectoryChanged,
        [this](const auto& v) { storeFolder(kScreenshotsDirectory, v); });
}

QString Preferences::recordingsFolder() const
{
    return m_recordingsDirectory.value_or(RecordingProject::defaultDirectory());
}

} // namespace tavrin
