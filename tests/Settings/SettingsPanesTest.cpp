#include "Controls/ToggleSwitch.h"
#include "Settings/FolderRow.h"
#include "Settings/QuickExportSettingsView.h"
#include "Settings/RecordingSettings.h"
#include "Settings/ScreenshotSettings.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "TestSupport/Printers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Answers every folder panel with the next answer given, and notes where the panel opened.
class AnsweringPrompter : public Prompter {
public:
    std::optional<QStringList> answer;
    QStringList openedIn;

    AnsweringPrompter() { Prompter::install(this); }
    ~AnsweringPrompter() override { Prompter::install(nullptr); }

    void alert(QWidget*, const Alert&, std::function<void(int)> reply) override { reply(-1); }
    void chooseFiles(QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> reply) override
    {
        EXPECT_TRUE(panel.chooseFolders);
        openedIn << panel.folder;
        reply(answer);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> reply) override
    {
        reply(std::nullopt);
    }
};

// A home folder and a settings file of the test's own.
struct PaneFixture {
    QTemporaryDir home;
    QByteArray previousHome = qgetenv("HOME");
    QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    std::unique_ptr<Preferences> preferences;

    PaneFixture()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        preferences = std::make_unique<Preferences>(home.filePath("settings/Tavrin.conf"));
    }
    ~PaneFixture()
    {
        preferences.reset();
        qputenv("HOME", previousHome);
        if (!previousConfig.isEmpty())
            qputenv("XDG_CONFIG_HOME", previousConfig);
    }
    QStringList storedKeys() const { return QSettings(preferences->fileName(), QSettings::IniFormat).allKeys(); }
};

} // namespace

// A fresh settings file: the defaults show, and showing them neither stores them nor creates the folders.
TEST(SettingsPanes, DefaultsShownNotCreatedNorStored)
{
    PaneFixture f;
    const QStringList keysAtStart = f.storedKeys(); // the preferences' own migration marks
    RecordingSettings recording(*f.preferences);
    ScreenshotSettings screenshots(*f.preferences);
    recording.resize(740, 520);
    screenshots.resize(740, 520);
    recording.show();
    screenshots.show();

    EXPECT_TRUE(recording.taskbarToggle()->isChecked());
    EXPECT_EQ(recording.frameRatePicker()->currentText(), "60 fps");
    EXPECT_EQ(recording.countdownPicker()->currentText(), "3 seconds");
    EXPECT_TRUE(recording.systemAudioToggle()->isChecked());
    EXPECT_FALSE(recording.microphoneToggle()->isChecked());
    EXPECT_EQ(recording.folderRow()->pathLabel()->fullText(), f.home.filePath("Videos/Tavrin"));
    EXPECT_EQ(screenshots.folderRow()->pathLabel()->fullText(), f.home.filePath("Downloads"));
    EXPECT_FALSE(screenshots.folderRow()->useDefaultButton()->isVisible());
    EXPECT_TRUE(screenshots.clipboardToggle()->isChecked());
    EXPECT_FALSE(QDir(f.home.filePath("Videos")).exists());
    EXPECT_FALSE(QDir(f.home.filePath("Downloads")).exists());
    EXPECT_EQ(f.storedKeys(), keysAtStart);

    // The pickers offer only their entries; "Off" stores 0, and only the fields of the control change.
    QStringList countdowns;
    for (int i = 0; i < recording.countdownPicker()->count(); ++i)
        countdowns << recording.countdownPicker()->itemText(i);
    EXPECT_EQ(countdowns, (QStringList { "Off", "3 seconds", "5 seconds" }));
    CaptureOptions before = f.preferences->capture();
    recording.countdownPicker()->setCurrentIndex(0);
    emit recording.countdownPicker()->activated(0);
    before.countdown = 0;
    EXPECT_EQ(f.preferences->capture(), before);
    recording.microphoneToggle()->click();
    before.captureMicrophone = true;
    EXPECT_EQ(f.preferences->capture(), before);
    recording.taskbarToggle()->click();
    EXPECT_FALSE(f.preferences->showInDock());

    // A frame rate the picker does not offer selects nothing.
    CaptureOptions odd = f.preferences->capture();
    odd.frameRate = 25;
    f.preferences->setCapture(odd);
    EXPECT_EQ(recording.frameRatePicker()->currentIndex(), -1);
}

// Choosing folders: the panel opens in the folder in effect; a confirmed choice is stored and shown at once, a
// cancelled one changes nothing; "Use Downloads" shows only while a folder is chosen and clears it.
TEST(SettingsPanes, FolderRows)
{
    PaneFixture f;
    AnsweringPrompter prompter;
    ScreenshotSettings screenshots(*f.preferences);
    screenshots.resize(740, 520);
    screenshots.show();
    FolderRow* row = screenshots.folderRow();

    prompter.answer = QStringList { f.home.filePath("Pictures") };
    row->changeButton()->click();
    EXPECT_EQ(prompter.openedIn, QStringList { f.home.filePath("Downloads") });
    EXPECT_EQ(f.preferences->screenshotsDirectory(), f.home.filePath("Pictures"));
    EXPECT_EQ(row->pathLabel()->fullText(), f.home.filePath("Pictures"));
    EXPECT_TRUE(row->useDefaultButton()->isVisible());

    prompter.answer.reset();
    row->changeButton()->click();
    EXPECT_EQ(prompter.openedIn.last(), f.home.filePath("Pictures"));
    EXPECT_EQ(f.preferences->screenshotsDirectory(), f.home.filePath("Pictures"));

    // Chosen even when it is the Downloads folder itself: the button still shows.
    prompter.answer = QStringList { f.home.filePath("Downloads") };
    row->changeButton()->click();
    EXPECT_TRUE(row->useDefaultButton()->isVisible());
    row->useDefaultButton()->click();
    EXPECT_EQ(f.preferences->screenshotsDirectory(), std::nullopt);
    EXPECT_EQ(row->pathLabel()->fullText(), f.home.filePath("Downloads"));
    EXPECT_FALSE(row->useDefaultButton()->isVisible());
    EXPECT_FALSE(f.storedKeys().contains("screenshotsDirectory"));

    // A long path keeps its end: cut at the head, on one line.
    const QString deep = f.home.filePath(
        "a-rather-long-folder-name/another-long-folder-name/yet-another-long-folder/and-more-of-it/Final Shots");
    f.preferences->setScreenshotsDirectory(deep);
    const QString shown = row->pathLabel()->shownText();
    EXPECT_TRUE(shown.startsWith("…")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("and-more-of-it/Final Shots")) << shown.toStdString();
    EXPECT_LT(row->pathLabel()->fontMetrics().horizontalAdvance(shown), row->pathLabel()->width() + 1);
}

// The quick export pane writes the whole export settings at once and keeps values it does not offer.
TEST(SettingsPanes, QuickExport)
{
    PaneFixture f;
    QuickExportSettingsView pane(*f.preferences);
    pane.show();
    EXPECT_EQ(pane.size(), QSize(740, 520));
    EXPECT_EQ(pane.formatPicker()->current(), 0);
    EXPECT_EQ(pane.frameRatePicker()->currentText(), "60 FPS");
    EXPECT_EQ(pane.resolutionPicker()->current(), 1);
    EXPECT_EQ(pane.compressionPicker()->current(), 1);
    EXPECT_TRUE(pane.compressionText()->isVisible());
    EXPECT_FALSE(pane.gifSummary()->isVisible());

    const struct {
        int index;
        const char* summary;
    } sizes[] = { { 0, "480px wide, 12 fps, 128 colours." }, { 1, "720px wide, 15 fps, 200 colours." },
        { 2, "960px wide, 20 fps, 255 colours." } };
    for (const auto& s : sizes)
        EXPECT_EQ(QuickExportSettingsView::gifSummaryText(s.index), s.summary);

    // 1440p (chosen in the export sheet) lights no pill; a click replaces it.
    ExportSettings settings = f.preferences->exportSettings();
    settings.videoQuality = VideoQuality::p1440;
    settings.videoFrameRate = 50;
    f.preferences->setExportSettings(settings);
    EXPECT_EQ(pane.resolutionPicker()->current(), -1);
    EXPECT_EQ(pane.frameRatePicker()->currentIndex(), -1);
    pane.resolutionPicker()->pill(2)->click();
    EXPECT_EQ(f.preferences->exportSettings().videoQuality, VideoQuality::p2160);
    EXPECT_EQ(f.preferences->exportSettings().videoFrameRate, 50);

    // GIF: its own fields; the frame rate stays, disabled; the video choices stay stored.
    pane.formatPicker()->pill(1)->click();
    EXPECT_EQ(f.preferences->exportSettings().format, ExportFormat::gif);
    EXPECT_TRUE(pane.gifSummary()->isVisible());
    EXPECT_EQ(pane.gifSummary()->text(), "720px wide, 15 fps, 200 colours.");
    EXPECT_FALSE(pane.compressionText()->isVisible());
    EXPECT_FALSE(pane.frameRatePicker()->isEnabled());
    pane.ditheringToggle()->click();
    EXPECT_FALSE(f.preferences->exportSettings().gifDithering);
    EXPECT_EQ(f.preferences->exportSettings().videoQuality, VideoQuality::p2160);
    pane.widgetSwitch()->click();
    EXPECT_FALSE(f.preferences->showQuickExportWidget());
}
