/*
 * Exercises the settings object over real INI files in scratch folders: what it reads at the
 * start, what it writes at each assignment, which signals it sends and what it does when its file
 * cannot be used. Where the stored form matters, a test writes or reads the file through a
 * separate QSettings or as raw lines, past the object under test. Constructing the object can
 * itself write, because the start runs migrations, unless the process-wide persisting switch is
 * off. The last tests hand it links, FIFOs and unwritable places, where settings go to another
 * file or last only as long as the process.
 */
#include "Shell/Preferences.h"
#include "Project/RecordingProject.h"
#include "Support/SaveTrouble.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(Preferences, RecordingsDirectoryRoundTripsThroughTheSettingsFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The config folder does not exist yet, so storing the first value works only if the missing
    // parent is created on the way.
    const QString file = QDir(folder.path()).filePath(QStringLiteral("config/Tavrin.conf"));

    EXPECT_FALSE(Preferences(file).recordingsDirectory()); // no file yet: the default folder
    EXPECT_EQ(Preferences(file).recordingsFolder(), RecordingProject::defaultDirectory());

    // The second path is full of characters that mean something in an INI file, such as the comma,
    // semicolon, equals sign, quotes and brackets, besides letters outside ASCII. Without quoting,
    // its comma alone would make QSettings read it back as a list.
    for (const char* path : {"/home/ann/Videos/Screen casts", "/mnt/a, b; c=d #1/\u00e9t\u00e9 \"q\" [x]"}) {
        SCOPED_TRACE(path);
        const QString value = QString::fromUtf8(path);
        {
            Preferences preferences(file);
            int changes = 0;
            QObject::connect(&preferences, &Preferences::recordingsDirectoryChanged, [&] { ++changes; });
            preferences.setRecordingsDirectory(value);
            preferences.setRecordingsDirectory(value); // unchanged: written again, no signal
            EXPECT_EQ(changes, 1);
        }
        // The object that made the assignment is already destroyed, so its own members cannot
        // supply the answer.
        const Preferences reread(file);
        EXPECT_EQ(reread.recordingsDirectory(), value);
        EXPECT_EQ(reread.recordingsFolder(), value);
    }

    {
        // This object starts with the last path of the loop stored, so clearing it is one change.
        // The empty string that follows means the same absent state, which is why the count stays
        // at 1.
        Preferences preferences(file);
        int changes = 0;
        QObject::connect(&preferences, &Preferences::recordingsDirectoryChanged, [&] { ++changes; });
        preferences.setRecordingsDirectory(std::nullopt);
        preferences.setRecordingsDirectory(QString()); // an empty path is no folder
        EXPECT_EQ(changes, 1);
    }
    // Absence is stored by removing the key, not by writing an empty value.
    EXPECT_FALSE(QSettings(file, QSettings::IniFormat).contains(QStringLiteral("recordingsDirectory")));
    EXPECT_FALSE(Preferences(file).recordingsDirectory());

    // Writing an unchanged value still stores it (the key was removed behind the object's back).
    Preferences preferences(file);
    preferences.setRecordingsDirectory(QStringLiteral("/srv/rec"));
    // This temporary QSettings writes its change when it is destroyed at the end of the statement,
    // so the key is gone before the next assignment.
    QSettings(file, QSettings::IniFormat).remove(QStringLiteral("recordingsDirectory"));
    preferences.setRecordingsDirectory(QStringLiteral("/srv/rec"));
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("recordingsDirectory")),
              QStringLiteral("/srv/rec"));
}

TEST(Preferences, StoredValuesThatAreNoPathReadAsAbsent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = QDir(folder.path()).filePath(QStringLiteral("Tavrin.conf"));
    // An unquoted comma makes QSettings return a list of strings, here "a" and "b", and a list is
    // no path. The empty value counts as no folder, just as it does when assigned.
    for (const char* line : {"recordingsDirectory=", "recordingsDirectory=a, b"}) {
        SCOPED_TRACE(line);
        QFile ini(file);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("[General]\n") + line + "\n");
        // Closing flushes the buffered lines; the object built next would otherwise find an empty
        // file.
        ini.close();
        EXPECT_FALSE(Preferences(file).recordingsDirectory());
    }
}

namespace {

// A settings file in a scratch folder, written as INI lines before the preferences read it.
struct SettingsFile {
    // Must stay declared before the path, whose initialiser uses it. The folder is deleted with
    // this struct, so a SettingsFile has to outlive the preferences built over it.
    QTemporaryDir folder;
    QString path = QDir(folder.path()).filePath(QStringLiteral("Tavrin.conf"));

    // Writes plain text under [General], where QSettings keeps keys that have no group. What is
    // written this way reads back as text, unlike a QByteArray given to setValue below.
    void write(const QByteArray& lines) const
    {
        QFile ini(path);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[General]\n" + lines);
    }
    // Returns the raw variant so that a test can tell data from text. INI keeps Booleans as text,
    // hence the comparisons with "true" and "false" strings.
    QVariant value(const char* key) const { return QSettings(path, QSettings::IniFormat).value(QLatin1String(key)); }
    bool contains(const char* key) const { return QSettings(path, QSettings::IniFormat).contains(QLatin1String(key)); }
    // Goes through QSettings, which marks a QByteArray as data in the file; the JSON records need
    // this form to be read as records. The change is written when the local QSettings is
    // destroyed.
    void setValue(const char* key, const QVariant& value) const
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QLatin1String(key), value);
    }
};

// Restores the process-wide switch whatever a test does.
struct PersistsGuard {
    // Runs on an early return from a failed ASSERT too. It sets the switch to true whatever it was
    // before. Declared first in a test, it is destroyed last, after the preferences that ran with
    // the switch off.
    ~PersistsGuard() { Preferences::setPersists(true); }
};

// Gives a render record in its stored form, with defaults everywhere but in the two values the
// migrations look at.
QByteArray renderWith(double padding, double cursorScale)
{
    RenderSettings render;
    render.padding = padding;
    render.cursor.scale = cursorScale;
    return json::toCompactBytes(render.toJson());
}

} // namespace

TEST(Preferences, FreshFileGivesEveryDefault)
{
    SettingsFile file;
    const Preferences preferences(file.path);
    EXPECT_EQ(preferences.capture(), CaptureOptions());
    // Comparing with a default-constructed record would still pass if a default changed in the
    // code, so the single values are pinned as well.
    EXPECT_EQ(preferences.capture().frameRate, 60);
    EXPECT_EQ(preferences.capture().countdown, 3);
    EXPECT_TRUE(preferences.capture().captureSystemAudio);
    EXPECT_FALSE(preferences.capture().captureMicrophone);
    EXPECT_TRUE(preferences.capture().excludeOrvelItself);
    EXPECT_EQ(preferences.render(), RenderSettings::defaultSettings());
    EXPECT_EQ(preferences.exportSettings(), ExportSettings::defaultSettings());
    EXPECT_EQ(preferences.screenshot(), ScreenshotOptions());
    EXPECT_EQ(preferences.screenshot().timer, 0);
    EXPECT_TRUE(preferences.screenshot().hideCursor);
    EXPECT_EQ(preferences.screenshot().afterCapture, ScreenshotOptions::AfterCapture::openInEditor);
    EXPECT_TRUE(preferences.shortcuts().overrides.empty());
    EXPECT_TRUE(preferences.showInDock());
    EXPECT_TRUE(preferences.showQuickExportWidget());
    EXPECT_TRUE(preferences.copyScreenshotOnSave());
    EXPECT_EQ(preferences.subtitleAudioSource(), SubtitleAudioSource::microphone);
    EXPECT_EQ(preferences.subtitleLocaleID(), QStringLiteral("en-US"));
    EXPECT_FALSE(preferences.recordingsDirectory());
    EXPECT_FALSE(preferences.screenshotsDirectory());
    // The first start marks both migrations done and carries the library switch over.
    EXPECT_EQ(file.value("migratedDefaultPadding").toString(), QStringLiteral("true"));
    EXPECT_EQ(file.value("migratedCursorDefault2x").toString(), QStringLiteral("true"));
    // Neither library key was in the file: an absent older switch is carried over as false.
    EXPECT_EQ(file.value("workspace.showsLibrary").toString(), QStringLiteral("false"));
}

TEST(Preferences, EveryValueReadsBackAsStored)
{
    SettingsFile file;
    CaptureOptions capture;
    capture.frameRate = 30;
    capture.countdown = 0;
    capture.microphoneDeviceID = QStringLiteral("virtual_mic");
    RenderSettings render;
    render.padding = 0.2;
    ExportSettings exportSettings = ExportSettings::defaultSettings();
    exportSettings.includeAudio = false;
    ScreenshotOptions screenshot{5, false, ScreenshotOptions::AfterCapture::saveOnly};
    ShortcutSettings shortcuts;
    // A shortcut set to nothing is an override of its own, different from having no override,
    // which leaves the default key in force. Both this and a replaced key have to survive the
    // file.
    shortcuts.setCombo(ShortcutAction::recordDisplay, std::nullopt);
    shortcuts.setCombo(ShortcutAction::openEditor, KeyCombo{14, KeyCombo::control | KeyCombo::option, "E"});
    {
        Preferences preferences(file.path);
        preferences.setCapture(capture);
        preferences.setRender(render);
        preferences.setExportSettings(exportSettings);
        preferences.setScreenshot(screenshot);
        preferences.setShortcuts(shortcuts);
        // Every Boolean stored false must read back false: INI keeps them as text.
        preferences.setShowInDock(false);
        preferences.setShowQuickExportWidget(false);
        preferences.setCopyScreenshotOnSave(false);
        preferences.setSubtitleAudioSource(SubtitleAudioSource::systemAudio);
        preferences.setSubtitleLocaleID(QStringLiteral("de-DE"));
        preferences.setScreenshotsDirectory(QStringLiteral("/srv/shots"));
    }
    EXPECT_EQ(file.value("subtitleAudioSource").toString(), QStringLiteral("systemAudio"));
    EXPECT_EQ(file.value("captureOptions").typeId(), QMetaType::QByteArray); // data, not text
    // The first object already marked the migrations done, so this one reads the render record
    // without altering it.
    const Preferences reread(file.path);
    EXPECT_EQ(reread.capture(), capture);
    EXPECT_EQ(reread.render(), render);
    EXPECT_EQ(reread.exportSettings(), exportSettings);
    EXPECT_EQ(reread.screenshot(), screenshot);
    EXPECT_EQ(reread.shortcuts(), shortcuts);
    EXPECT_FALSE(reread.showInDock());
    EXPECT_FALSE(reread.showQuickExportWidget());
    EXPECT_FALSE(reread.copyScreenshotOnSave());
    EXPECT_EQ(reread.subtitleAudioSource(), SubtitleAudioSource::systemAudio);
    EXPECT_EQ(reread.subtitleLocaleID(), QStringLiteral("de-DE"));
    EXPECT_EQ(reread.screenshotsDirectory(), QStringLiteral("/srv/shots"));
}

TEST(Preferences, UnreadableValuesFallBackToTheirDefaults)
{
    // Only the exact text "false" turns a switch off here: "no", "1" and nothing at all leave the
    // default true. Names are matched with their case, so "systemaudio" is not systemAudio.
    const struct {
        const char* name;
        QByteArray lines;
    } cases[] = {
        {"Booleans of another form read as true", "showInDock=no\nshowQuickExportWidget=1\ncopyScreenshotOnSave=\n"},
        {"an unknown caption source reads as microphone", "subtitleAudioSource=systemaudio\n"},
        {"a record stored as text is no record", "captureOptions={\"frameRate\":30}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        file.write(c.lines);
        const Preferences preferences(file.path);
        // All five values are checked in each case though its lines touch only some of them, so an
        // unreadable value must not disturb its neighbours either.
        EXPECT_TRUE(preferences.showInDock());
        EXPECT_TRUE(preferences.showQuickExportWidget());
        EXPECT_TRUE(preferences.copyScreenshotOnSave());
        EXPECT_EQ(preferences.subtitleAudioSource(), SubtitleAudioSource::microphone);
        EXPECT_EQ(preferences.capture(), CaptureOptions());
    }

    // A record that does not decode is replaced in memory only, until the next assignment.
    SettingsFile file;
    // These bytes have the right type but lack the other keys. The record is not filled in piece
    // by piece: the result is the whole default with a frame rate of 60, not 30.
    file.setValue("captureOptions", QByteArray("{\"frameRate\":30}"));
    file.setValue("shortcutSettings", QByteArray("{\"overrides\":[\"recordDisplay\"]}"));
    Preferences preferences(file.path);
    EXPECT_EQ(preferences.capture(), CaptureOptions());
    EXPECT_EQ(preferences.shortcuts(), ShortcutSettings());
    EXPECT_EQ(file.value("captureOptions").toByteArray(), QByteArray("{\"frameRate\":30}"));
    // The value equals what memory already holds, so the broken bytes are replaced only because an
    // assignment writes even when nothing changes.
    preferences.setCapture(CaptureOptions());
    EXPECT_EQ(json::decode<CaptureOptions>(file.value("captureOptions").toByteArray()), CaptureOptions());
}

// The screenshot options are stored as compact JSON with their keys in a fixed order, and read back the same; a value
// that does not decode as a whole gives all three defaults; a timer outside 0 to 10 seconds reads as none.
TEST(Preferences, ScreenshotOptionsStoreInTheirKeyOrderAndFallBackWhole)
{
    // A timer out of range costs only itself: with -5 it becomes 0 while the other two keys keep
    // their stored values. A missing, unknown or mistyped key costs the whole record: with
    // hideCursor given as 0, the stored timer of 3 is lost too and reads as 0.
    const struct {
        const char* name;
        QByteArray stored;
        ScreenshotOptions read;
    } cases[] = {
        {"all three keys", R"({"timer":3,"hideCursor":false,"afterCapture":"saveOnly"})",
            {3, false, ScreenshotOptions::AfterCapture::saveOnly}},
        {"copied to the clipboard", R"({"timer":5,"hideCursor":true,"afterCapture":"copyToClipboard"})",
            {5, true, ScreenshotOptions::AfterCapture::copyToClipboard}},
        {"a negative timer reads as none", R"({"timer":-5,"hideCursor":true,"afterCapture":"copyToClipboard"})",
            {0, true, ScreenshotOptions::AfterCapture::copyToClipboard}},
        {"no action", R"({"timer":3,"hideCursor":false})", ScreenshotOptions()},
        {"an unknown action", R"({"timer":3,"hideCursor":false,"afterCapture":"saveAndShare"})", ScreenshotOptions()},
        {"the pointer as a number", R"({"timer":3,"hideCursor":0,"afterCapture":"saveOnly"})", ScreenshotOptions()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        file.setValue("screenshotOptions", c.stored);
        EXPECT_EQ(Preferences(file.path).screenshot(), c.read);
    }

    // Only these two cases can be written back to the same text; in the others the value read
    // differs from the one stored. Comparing the bytes checks the key order too, which decoding
    // would not notice.
    for (const auto& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        Preferences(file.path).setScreenshot(c.read);
        EXPECT_EQ(file.value("screenshotOptions").toByteArray().toStdString(), c.stored.toStdString());
    }
}

TEST(Preferences, MigrationsRunOnceEach)
{
    // The padding counts as the old default if it is close enough to 0.06: 0.06005 is off by
    // 0.00005 and becomes 0.1, while 0.0605 is off by 0.0005 and stays. A pointer scale of 1
    // becomes 2, and 1.5 stays. Each case keeps one of the two values away from its migration, so
    // that a failure points at the other.
    const struct {
        const char* name;
        double padding;
        double cursorScale;
        double expectedPadding;
        double expectedScale;
    } cases[] = {
        {"the old default padding", 0.06, 2, 0.1, 2},
        {"padding just inside the tolerance", 0.06005, 2, 0.1, 2},
        {"padding just outside it", 0.0605, 2, 0.0605, 2},
        {"the old pointer size", 0.2, 1, 0.2, 2},
        {"a pointer size of the user's", 0.2, 1.5, 0.2, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        file.setValue("renderSettings", renderWith(c.padding, c.cursorScale));
        {
            // The constructor runs the migrations; the object is gone again before the file is
            // examined.
            const Preferences first(file.path);
            EXPECT_DOUBLE_EQ(first.render().padding, c.expectedPadding);
            EXPECT_DOUBLE_EQ(first.render().cursor.scale, c.expectedScale);
        }
        // Even a scale that was kept is written back by the pointer migration.
        const RenderSettings stored = json::decode<RenderSettings>(file.value("renderSettings").toByteArray());
        EXPECT_DOUBLE_EQ(stored.padding, c.expectedPadding);
        EXPECT_DOUBLE_EQ(stored.cursor.scale, c.expectedScale);

        // The user chooses the old values again: later starts leave them.
        file.setValue("renderSettings", renderWith(0.06, 1));
        // Both values would match the migrations again. Only the marks stored by the first start
        // keep the padding at 0.06 instead of 0.1 and the scale at 1 instead of 2.
        const Preferences later(file.path);
        EXPECT_DOUBLE_EQ(later.render().padding, 0.06);
        EXPECT_DOUBLE_EQ(later.render().cursor.scale, 1);
    }
}

TEST(Preferences, LibrarySwitchIsCarriedOverOnlyWhenAbsent)
{
    // What counts is whether the newer key is present, not whether it is on: with the older key
    // true and the newer one false, the result stays false.
    const struct {
        const char* name;
        QByteArray lines;
        const char* expected;
    } cases[] = {
        {"the older key on", "recordings.showsLibrary=true\n", "true"},
        {"the older key off", "recordings.showsLibrary=false\n", "false"},
        {"the newer key already off", "recordings.showsLibrary=true\nworkspace.showsLibrary=false\n", "false"},
        {"the newer key already on", "workspace.showsLibrary=true\n", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        file.write(c.lines);
        // Nothing is asked of this object; constructing it is what carries the switch over.
        const Preferences preferences(file.path);
        EXPECT_EQ(file.value("workspace.showsLibrary").toString(), QLatin1String(c.expected));
    }
}

TEST(Preferences, WithoutPersistingOnlyTheRecordsStayInMemory)
{
    PersistsGuard guard;
    SettingsFile file;
    file.setValue("renderSettings", renderWith(0.06, 1));
    // Has to come before the constructor, which would otherwise migrate the 0.06 and mark the
    // migrations done. The record above still reached the file because it was stored through
    // QSettings directly.
    Preferences::setPersists(false);
    Preferences preferences(file.path);
    // No migration runs and none is marked done.
    EXPECT_DOUBLE_EQ(preferences.render().padding, 0.06);
    EXPECT_FALSE(file.contains("migratedDefaultPadding"));
    EXPECT_FALSE(file.contains("workspace.showsLibrary"));

    CaptureOptions capture;
    capture.countdown = 7;
    preferences.setCapture(capture);
    ScreenshotOptions screenshot;
    screenshot.timer = 3;
    preferences.setScreenshot(screenshot);
    ShortcutSettings shortcuts;
    shortcuts.setCombo(ShortcutAction::recordArea, std::nullopt);
    // Keeping a record in memory does not silence it: the assignment is still signalled.
    test::SignalCount assigned(&preferences, &Preferences::shortcutsAssigned);
    preferences.setShortcuts(shortcuts);
    preferences.setShowInDock(false);
    EXPECT_EQ(preferences.capture().countdown, 7);
    EXPECT_EQ(assigned.count(), 1);
    // The export settings were not assigned in this test; their key stands for what the start
    // itself might have written.
    for (const char* key : {"captureOptions", "screenshotOptions", "shortcutSettings", "exportSettings"})
        EXPECT_FALSE(file.contains(key)) << key;
    EXPECT_EQ(file.value("showInDock").toString(), QStringLiteral("false"));
    // A second object over the same file sees the plain switch, which was stored, but not the
    // countdown of 7, which lives only in the first object.
    EXPECT_FALSE(Preferences(file.path).showInDock());
    EXPECT_EQ(Preferences(file.path).capture(), CaptureOptions());
}

TEST(Preferences, AssigningSignalsOnlyChangesButAlwaysWrites)
{
    SettingsFile file;
    Preferences preferences(file.path);
    test::SignalCount captureChanges(&preferences, &Preferences::captureChanged);
    test::SignalCount shortcutChanges(&preferences, &Preferences::shortcutsChanged);
    test::SignalCount shortcutAssignments(&preferences, &Preferences::shortcutsAssigned);
    test::SignalCount dockChanges(&preferences, &Preferences::showInDockChanged);
    test::SignalCount dockAssignments(&preferences, &Preferences::showInDockAssigned);

    preferences.setCapture(CaptureOptions());
    EXPECT_EQ(captureChanges.count(), 0);
    EXPECT_TRUE(file.contains("captureOptions")); // written even though unchanged
    preferences.setShortcuts(ShortcutSettings());
    preferences.setShortcuts(ShortcutSettings());
    EXPECT_EQ(shortcutChanges.count(), 0);
    EXPECT_EQ(shortcutAssignments.count(), 2); // the hot keys are registered again each time
    // True is already the default, so this is an assignment without a change, and the next line is
    // both. That gives 1 change and 2 assignments.
    preferences.setShowInDock(true);
    preferences.setShowInDock(false);
    EXPECT_EQ(dockChanges.count(), 1);
    EXPECT_EQ(dockAssignments.count(), 2);
    CaptureOptions capture;
    capture.captureMicrophone = true;
    preferences.setCapture(capture);
    EXPECT_EQ(captureChanges.count(), 1);
}

// A settings file that is a link (to a file elsewhere, a device, a FIFO) or a FIFO itself is never opened: the
// settings start from the defaults, every later assignment goes to a file of the process's own, and the link,
// the FIFO and whatever they lead to stay exactly as they were. A FIFO would otherwise keep the start waiting
// for a writer for ever.
TEST(Preferences, ASettingsFileThatIsNoRegularFileIsLeftAlone)
{
    // If a FIFO were opened after all, the test would hang instead of failing an expectation,
    // hence the watchdog over the whole loop.
    const test::Watchdog watchdog(60);
    QTemporaryDir config;
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath(QStringLiteral("elsewhere.conf"));
    // The opposite of the default, so that following the link would show at once as showInDock
    // being false.
    const QByteArray stored = "[General]\nshowInDock=false\n";
    int index = 0;
    for (const test::CraftedFile& c : test::craftedSettingsFiles(outside.path(), stored)) {
        SCOPED_TRACE(c.name);
        const QString path = config.filePath(QStringLiteral("Tavrin%1.conf").arg(++index));
        c.craft(path);
        // Taken after the link or FIFO is in place and before the preferences see it, so the
        // comparison at the end covers the start as well as the assignments.
        const QStringList before = test::folderState(config.path()) + test::folderState(outside.path());

        Preferences preferences(path);
        EXPECT_TRUE(preferences.showInDock()) << "the defaults, not what the link leads to";
        EXPECT_NE(preferences.fileName(), path);
        // These assignments are there to provoke saves: a start that leaves the path alone does
        // not yet show that a later write does.
        preferences.setShowInDock(false);
        preferences.setRecordingsDirectory(QStringLiteral("/somewhere"));
        EXPECT_EQ(QSettings(preferences.fileName(), QSettings::IniFormat).value("recordingsDirectory").toString(),
            QStringLiteral("/somewhere"))
            << "the process's own file holds what was assigned";

        // Both folders are compared because the link lies in one and what it leads to can lie in
        // the other.
        EXPECT_EQ(test::folderState(config.path()) + test::folderState(outside.path()), before);
        EXPECT_EQ(test::readFile(elsewhere), stored);
    }
}

// A settings file that was a regular file at the start and was replaced afterwards by a link (to a file elsewhere,
// a device, a FIFO) or a FIFO is refused at the next save as it is at the start: that save and every later one go to
// a file of the process's own, which holds everything the process had, and the link, the FIFO and whatever they
// lead to stay exactly as they were. A FIFO would otherwise keep the save waiting for a writer for ever.
TEST(Preferences, ASettingsFileReplacedAfterTheStartIsLeftAloneBySaves)
{
    const test::Watchdog watchdog(60);
    QTemporaryDir config;
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath(QStringLiteral("elsewhere.conf"));
    // True here, while the test assigns false: a save that went through the link would change this
    // text.
    const QByteArray stored = "[General]\nshowInDock=true\n";
    int index = 0;
    for (const test::CraftedFile& c : test::craftedSettingsFiles(outside.path(), stored)) {
        SCOPED_TRACE(c.name);
        const QString path = config.filePath(QStringLiteral("Tavrin%1.conf").arg(++index));
        // The locale is not assigned anywhere below, so finding it in the process's own file
        // proves that the values read at the start are carried over, not just the new ones.
        test::writeFile(path, "[General]\nsubtitleLocaleID=fr-FR\n");
        Preferences preferences(path);
        ASSERT_EQ(preferences.fileName(), path) << "a regular file at the start is used";
        // The settings object lives on across the exchange: it has read the regular file and now
        // finds something else under the same name.
        ASSERT_TRUE(QFile::remove(path));
        c.craft(path);
        const QStringList before = test::folderState(config.path()) + test::folderState(outside.path());

        preferences.setShowInDock(false);
        preferences.setRecordingsDirectory(QStringLiteral("/somewhere"));
        EXPECT_FALSE(preferences.showInDock());
        // The file name is asked for again after the saves, because the first refused save changes
        // it; before the exchange it was still the given path.
        EXPECT_NE(preferences.fileName(), path);
        const QSettings own(preferences.fileName(), QSettings::IniFormat);
        EXPECT_EQ(own.value("recordingsDirectory").toString(), QStringLiteral("/somewhere"));
        EXPECT_EQ(own.value("showInDock").toString(), QStringLiteral("false"));
        EXPECT_EQ(own.value("subtitleLocaleID").toString(), QStringLiteral("fr-FR")) << "what was read at the start";

        EXPECT_EQ(test::folderState(config.path()) + test::folderState(outside.path()), before);
        EXPECT_EQ(test::readFile(elsewhere), stored);
    }
}

// Settings that cannot be written, or whose file is not used, say so once with the file and the cause, and stay in
// force until the quit.
TEST(Preferences, SettingsThatCannotBeWrittenSayWhyOnce)
{
    QTemporaryDir folder;
    test::SmallDisk disk;
    ASSERT_TRUE(disk.mounted());
    {
        // A plain file now holds the name Tavrin, so no folder of that name can be made and
        // Tavrin/Tavrin.conf can be neither created nor opened.
        QFile blocker(folder.filePath(QStringLiteral("Tavrin")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QSettings(disk.filePath(QStringLiteral("Tavrin.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("showInDock"), true);
    // The settings file has to be on the disk before this, since nothing can be written there
    // afterwards.
    ASSERT_TRUE(disk.makeReadOnly());
    // There are two sentences because there are two states: a file that was read but cannot be
    // written, and one that is not used at all and therefore also said to be left as it is. The
    // first placeholder takes the path, the second the cause.
    const QString unsaved = QStringLiteral("Tavrin could not save its settings in \u201c%1\u201d: %2. What changes now "
                                           "lasts only until Tavrin quits.");
    const QString unused = QStringLiteral("Tavrin does not use its settings file \u201c%1\u201d: %2. What changes now "
                                          "lasts only until Tavrin quits; the file is left as it is.");
    struct Case {
        const char* name;
        QString file;
        QString sentence;
    };
    const QString readOnly = disk.filePath(QStringLiteral("Tavrin.conf"));
    const QString belowAFile = folder.filePath(QStringLiteral("Tavrin/Tavrin.conf"));
    // The link leads to the file on the read-only disk, yet the expected cause is the link itself:
    // it is refused before it matters whether its target could be written.
    const QString link = folder.filePath(QStringLiteral("Linked.conf"));
    ASSERT_TRUE(QFile::link(readOnly, link));
    const Case cases[] = {
        { "on a read-only disk", readOnly, unsaved.arg(readOnly, QStringLiteral("Read-only file system")) },
        { "below a file", belowAFile,
            unused.arg(belowAFile,
                QStringLiteral("\u201c%1\u201d is a file, not a folder")
                    .arg(folder.filePath(QStringLiteral("Tavrin")))) },
        { "a link", link, unused.arg(link, QStringLiteral("it is a symbolic link")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList told;
        SaveTrouble::setTeller({}); // what earlier tests told goes unheard
        // The teller holds a reference to this round's list, so it must be taken away before the
        // list goes out of scope.
        SaveTrouble::setTeller([&told](const QString& sentence) { told << sentence; });
        {
            // The object is destroyed before the sentences are counted, so a message from a save
            // at its end would be counted too.
            Preferences preferences(c.file);
            preferences.setShowInDock(false);
            preferences.setShowQuickExportWidget(false);
            // A failed save does not undo the assignment; the new values hold for as long as the
            // object lives.
            EXPECT_FALSE(preferences.showInDock());
            EXPECT_FALSE(preferences.showQuickExportWidget());
        }
        // Once, though the start's own saves (the settings' migrations) and both changes failed.
        EXPECT_EQ(told, QStringList { c.sentence });
        SaveTrouble::setTeller({});
    }
}
