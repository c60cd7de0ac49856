// The export sheet, offscreen: its texts and forms from the project and settings, and real exports driven through
// its buttons into the (private) Downloads folder.
#include "ExportDialog/ExportSheet.h"

#include "App/TerminationSignals.h"
#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "ExportDialogTestKit.h"
#include "Project/AudioTrack.h"
#include "Project/EditState.h"
#include "Render/RenderEngine.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/FilePanels.h"
#include "TestSupport/GifInspection.h"
#include "TestSupport/HostileNames.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <map>
#include <set>

using namespace tavrin;
using namespace tavrin::test;
using State = ExportController::State;

namespace {

// Builds a project in memory only: nothing is saved at its path, so it suits tests that look at
// texts and layout and do not export. Tests that export use makeColourBundle instead.
RecordingProject capture(QSizeF size, double duration, AspectPreset aspect = AspectPreset::original)
{
    RecordingProject project;
    project.url = QStringLiteral("/nowhere/Take.tavrin");
    project.metadata.pixelSize = size;
    project.metadata.pointSize = size;
    project.metadata.duration = duration;
    project.metadata.frameRate = 60;
    project.render.aspect = aspect;
    project.edits = EditState::initial(duration);
    return project;
}

// Starts from the default settings and fixes the four that the tests depend on. The video tests
// pass {} for the GIF quality, which their format does not use, and those that really encode lower
// the frame rate to 30 afterwards to match their recordings.
ExportSettings with(ExportFormat format, GIFQuality gif = GIFQuality::small, VideoQuality video = VideoQuality::p1080)
{
    ExportSettings settings = ExportSettings::defaultSettings();
    settings.format = format;
    settings.gifQuality = gif;
    settings.videoQuality = video;
    settings.videoFrameRate = 60;
    return settings;
}

// Each test gets a fresh controller and preferences, so no state or stored setting passes from one
// test to the next. Sheets are locals of the test bodies, so they are gone before the controller
// and preferences they refer to.
class ExportSheetTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }

    QTemporaryDir m_scratch;
    // Its initialiser reads m_scratch, so it has to stay declared after it: members are built in
    // the order of their declaration.
    Preferences m_preferences { QDir(m_scratch.path()).filePath(QStringLiteral("Tavrin.conf")) };
    ExportController m_controller;
};

} // namespace

// The texts come from static functions of the sheet, so this test needs neither a window nor the
// fixture.
TEST(ExportSheetTexts, SummariesFollowTheSettingsAndTheCapture)
{
    struct Case {
        const char* name;
        RecordingProject project;
        ExportSettings settings;
        const char* summary;
    };
    // The counts follow from length and quality: 504 frames in 42 s are 12 a second for small, 30
    // frames in 2 s are 15 for balanced. The 39 frames of the 1.99 s crisp case fit 20 a second
    // with the fraction of 39.8 dropped. For the sizes, 480 columns of 2880 × 1800 give 300 rows,
    // and 1080 rows give 1728 columns.
    const Case cases[] = {
        { "small GIF", capture({ 2880, 1800 }, 42), with(ExportFormat::gif), "480 × 300 · 504 frames · 128 colours" },
        { "1080p video", capture({ 2880, 1800 }, 42), with(ExportFormat::video), "1728 × 1080 · 60 fps · 00:42" },
        // The size is the file's, odd sides kept: 480 / (9 / 16) is 853.3 rows.
        { "vertical small GIF", capture({ 2880, 1800 }, 42, AspectPreset::vertical), with(ExportFormat::gif),
            "480 × 853 · 504 frames · 128 colours" },
        { "balanced GIF of a 16:9 capture", capture({ 1920, 1080 }, 2), with(ExportFormat::gif, GIFQuality::balanced),
            "720 × 405 · 30 frames · 200 colours" },
        // The movie's rows stay even: 1080 * 9 / 16 is 607.5 columns, 608 rounded.
        { "vertical 1080p video", capture({ 2880, 1800 }, 42, AspectPreset::vertical), with(ExportFormat::video),
            "608 × 1080 · 60 fps · 00:42" },
        // Two rows at the least, and never wider than the quality's 960 columns however flat the capture.
        { "crisp GIF of a flat capture", capture({ 1000, 0.5 }, 1.99), with(ExportFormat::gif, GIFQuality::crisp),
            "960 × 2 · 39 frames · 255 colours" },
        { "hour-long native video", capture({ 1280, 720 }, 3725), with(ExportFormat::video, {}, VideoQuality::native),
            "1280 × 720 · 60 fps · 1:02:05" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportSheet::summary(c.project, c.settings), QString::fromUtf8(c.summary));
    }
    // The percentage is cut, not rounded: 99.9 shows as 99%, so a bar that reads 100% really
    // stands at the end.
    EXPECT_EQ(ExportSheet::percentText(0.999), "99%");
    EXPECT_EQ(ExportSheet::percentText(0), "0%");
    EXPECT_EQ(ExportSheet::percentText(1), "100%");
}

// Two rules are checked together. A project has audio when a recorded channel is left in the edit
// or a track was added, and that decides the toggle and the form's height. A channel's gain row
// needs more: the channel recorded, not removed, and audio included in the export.
TEST_F(ExportSheetTest, AudioRowsAndFormHeightsFollowWhatTheRecordingHolds)
{
    struct Case {
        const char* name;
        bool system;
        bool microphone;
        bool removeMicrophone;
        bool addTrack;
        bool includeAudio;
        bool hasAudio;
        bool systemRow;
        bool microphoneRow;
    };
    // The last two rows separate the rules: an added track counts as audio but brings no gain row,
    // and a microphone that was recorded and then removed leaves the project silent.
    const Case cases[] = {
        { "silent", false, false, false, false, true, false, false, false },
        { "both channels", true, true, false, false, true, true, true, true },
        { "microphone removed", true, true, true, false, true, true, true, false },
        { "audio off", true, true, false, false, false, true, false, false },
        { "only an added track", false, false, false, true, true, true, false, false },
        { "only channel removed", false, true, true, false, true, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProject project = capture({ 640, 480 }, 3);
        project.metadata.hasSystemAudio = c.system;
        project.metadata.hasMicrophone = c.microphone;
        project.edits.audio.microphone.isRemoved = c.removeMicrophone;
        if (c.addTrack)
            project.edits.audio.added.push_back(AudioTrack {});
        ExportSettings settings = with(ExportFormat::video);
        settings.includeAudio = c.includeAudio;
        // The sheet takes its opening settings from the preferences, so they have to be stored
        // before it is built.
        m_preferences.setExportSettings(settings);
        ExportSheet sheet(project, nullptr, m_controller, m_preferences);
        // isVisible() is false for a child of a hidden window, so without this call the checks for
        // visible rows would fail.
        sheet.show();
        EXPECT_EQ(ExportSheet::hasAudio(project), c.hasAudio);
        EXPECT_EQ(sheet.includeAudioToggle()->isVisible(), c.hasAudio);
        EXPECT_EQ(sheet.systemGainRow()->isVisible(), c.systemRow);
        EXPECT_EQ(sheet.microphoneGainRow()->isVisible(), c.microphoneRow);
        // The height depends on whether there is audio, not on which rows show: in the "audio off"
        // case both gain rows are hidden and the form still keeps its 210 pixels.
        EXPECT_EQ(sheet.videoForm()->height(), c.hasAudio ? 210 : 132);
        EXPECT_EQ(sheet.width(), 440);
    }
}

// The stored format is read back straight after the click, with no export started and the sheet
// still open, so the choice has to be saved by the switch itself.
TEST_F(ExportSheetTest, SwitchingTheFormatSwapsFormAndSummaryAndIsStoredAtOnce)
{
    m_preferences.setExportSettings(with(ExportFormat::video));
    ExportSheet sheet(capture({ 2880, 1800 }, 42), nullptr, m_controller, m_preferences);
    sheet.show();
    EXPECT_TRUE(sheet.videoForm()->isVisible());
    EXPECT_FALSE(sheet.gifForm()->isVisible());

    QTest::mouseClick(sheet.gifButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.gifForm()->isVisible());
    EXPECT_FALSE(sheet.videoForm()->isVisible());
    EXPECT_EQ(sheet.gifForm()->height(), 96);
    EXPECT_EQ(sheet.summaryLabel()->text(), QString::fromUtf8("480 × 300 · 504 frames · 128 colours"));
    EXPECT_EQ(m_preferences.exportSettings().format, ExportFormat::gif);
    const QImage grab = sheet.grab().toImage();
    keepGrab(grab, QStringLiteral("export-sheet-gif-options.png"));
    // The chosen segment is plainly marked: filled apart from the other, not a shade of grey beside it.
    const auto fill = [&](QAbstractButton* segment) {
        return grab.pixelColor(segment->mapTo(&sheet, QPoint(6, segment->height() / 2)));
    };
    const QColor chosen = fill(sheet.gifButton());
    const QColor other = fill(sheet.videoButton());
    // The sum runs from 0 for equal colours to 765 for black against white. Two greys 40 levels
    // apart give 40 + 40 + 40 = 120, which still fails the check below.
    const int difference = std::abs(chosen.red() - other.red()) + std::abs(chosen.green() - other.green())
        + std::abs(chosen.blue() - other.blue());
    EXPECT_GT(difference, 120) << chosen.name().toStdString() << " against " << other.name().toStdString();
}

// The sheet follows the shown format's form both ways, whichever format it opens on: no two controls overlap and
// every one lies inside the window (a sheet opened on GIF once stayed GIF-short on Video, its summary over the
// System row and the Microphone row under the buttons).
TEST_F(ExportSheetTest, TheSheetFitsEachFormatsFormBothWays)
{
    // With audio the Video form is 210 pixels high against 96 for the GIF form, so a window that
    // keeps the height of the wrong format is clearly off.
    RecordingProject project = capture({ 2880, 1800 }, 42);
    project.metadata.hasSystemAudio = true;
    project.metadata.hasMicrophone = true;
    // Lists the visible controls with their place in the sheet, each named by class and text for
    // the failure messages. A widget without a text property just gets its class name.
    const auto controls = [](QWidget& sheet) {
        std::vector<std::pair<QString, QRect>> shown;
        for (QWidget* widget : sheet.findChildren<QWidget*>()) {
            // Containers are left out on purpose: a form intersects the controls inside it, and
            // the overlap check would fail on every such pair.
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
                || qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QLabel*>(widget);
            if (control && widget->isVisible()) {
                const QString name = widget->metaObject()->className() + QStringLiteral(" ")
                    + widget->property("text").toString();
                // Mapped to the sheet because a widget's own geometry is relative to its parent,
                // and controls of different parents could not be compared.
                shown.emplace_back(name, QRect(widget->mapTo(&sheet, QPoint()), widget->size()));
            }
        }
        return shown;
    };
    // Each opening visits its own format twice and the other once, so both keys collect three
    // heights. Equal heights collapse in the set, and a single entry left means the three agreed.
    std::map<bool, std::set<int>> heights; // by whether the GIF form shows
    for (const ExportFormat opening : { ExportFormat::video, ExportFormat::gif }) {
        m_preferences.setExportSettings(with(opening));
        ExportSheet sheet(project, nullptr, m_controller, m_preferences);
        sheet.show();
        QAbstractButton* other = opening == ExportFormat::video ? sheet.gifButton() : sheet.videoButton();
        QAbstractButton* own = opening == ExportFormat::video ? sheet.videoButton() : sheet.gifButton();
        for (const char* step : { "opened", "switched", "switched back" }) {
            SCOPED_TRACE(std::string(opening == ExportFormat::video ? "on Video, " : "on GIF, ") + step);
            if (std::string(step) == "switched")
                QTest::mouseClick(other, Qt::LeftButton);
            else if (std::string(step) == "switched back")
                QTest::mouseClick(own, Qt::LeftButton);
            // Lets the pending layout and resize requests run, so that the positions measured are
            // the settled ones.
            QApplication::processEvents();
            const std::vector<std::pair<QString, QRect>> shown = controls(sheet);
            // Guards the loops below, which would pass without checking anything if the list came
            // back empty.
            ASSERT_GT(shown.size(), 8u);
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(sheet.rect().contains(shown[i].second))
                    << shown[i].first.toStdString() << " outside the " << sheet.height() << "-px window";
                // Starting at i + 1 takes each pair once and never a control against itself.
                // Controls that merely touch pass, since QRect::intersects needs a shared pixel.
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                        << shown[i].first.toStdString() << " over " << shown[j].first.toStdString();
            }
            heights[sheet.gifForm()->isVisible()].insert(sheet.height());
            if (opening == ExportFormat::gif && std::string(step) == "switched")
                keepGrab(sheet.grab().toImage(), QStringLiteral("export-sheet-video-after-gif.png"));
        }
    }
    EXPECT_EQ(heights[false].size(), 1u) << "the Video sheet is as tall however it was reached";
    EXPECT_EQ(heights[true].size(), 1u) << "the GIF sheet is as tall however it was reached";
}

// Follows one sheet through a full round: export by keyboard, result, copy, back to the options
// and a second export by mouse. The Downloads folder is shared by the tests of this program, so
// the name "base" belongs to this test.
TEST_F(ExportSheetTest, ExportWritesNextToEarlierExportsAndTheResultCopiesTheFile)
{
    const auto compositor = RenderEngine::shared();
    if (!compositor)
        GTEST_SKIP() << "no compositor on this machine";
    const QString downloads = ExportController::exportDirectory();
    const RecordingProject project
        = makeColourBundle(m_scratch.path(), QStringLiteral("base"), QColor(40, 70, 220), 0.5);
    {
        // Takes the plain name, so that the export has to move on to "base (2).mp4". An empty file
        // is enough, and the inner scope closes it before the export starts.
        QFile earlier(QDir(downloads).filePath(QStringLiteral("base.mp4")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    ExportSettings settings = with(ExportFormat::video, {}, VideoQuality::p720);
    settings.videoFrameRate = 30;
    m_preferences.setExportSettings(settings);
    ExportSheet sheet(project, compositor, m_controller, m_preferences);
    sheet.show();
    keepGrab(sheet.grab().toImage(), QStringLiteral("export-sheet-video-options.png"));

    // Return pressed on the sheet itself has to act as the Export button. The progress page and
    // its first stage are expected straight after the key press, before the test waits for the
    // job.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.pages()->currentIndex(), ExportSheet::progressPage);
    EXPECT_EQ(sheet.stageLabel()->text(), "Preparing");
    keepGrab(sheet.grab().toImage(), QStringLiteral("export-sheet-progress.png"));
    // Waits for the end of running, not for success, so a failed export ends the wait at once and
    // the next check prints its message. An idle controller would pass too, which is why the
    // progress page is checked first.
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller.state().kind != State::Kind::running; }, 120));
    const QString second = QDir(downloads).filePath(QStringLiteral("base (2).mp4"));
    ASSERT_EQ(m_controller.state(), State::finished(second)) << m_controller.state().message.toStdString();
    EXPECT_EQ(sheet.pages()->currentIndex(), ExportSheet::resultPage);
    EXPECT_EQ(sheet.fileNameLabel()->text(), "base (2).mp4");
    // Compared with the text for zero bytes in the same locale, which shows that a real size was
    // read without fixing what the encoder produces.
    EXPECT_NE(sheet.fileSizeLabel()->text(), QLocale().formattedDataSize(0));
    EXPECT_EQ(sheet.fileCard()->toolTip(), "Drag me anywhere");

    QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.copyButton()->text(), "Copied");
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl> { QUrl::fromLocalFile(second) });
    // File managers of the GNOME family read this format: the operation on the first line, then
    // the URL. The comparison is exact, so a line break at the end would fail it.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(second).toEncoded());
    keepGrab(sheet.grab().toImage(), QStringLiteral("export-sheet-result.png"));

    // "Export again" shows the options; exporting then writes a third file and the new result offers "Copy".
    QTest::mouseClick(sheet.againButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.pages()->currentIndex(), ExportSheet::optionsPage);
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller.state().kind != State::Kind::running; }, 120));
    // "base.mp4" and "base (2).mp4" both exist by now, so the next free number is 3.
    EXPECT_EQ(m_controller.state(), State::finished(QDir(downloads).filePath(QStringLiteral("base (3).mp4"))));
    // The button still read "Copied" from the earlier result, so the new result has to reset it.
    EXPECT_EQ(sheet.copyButton()->text(), "Copy");
    EXPECT_TRUE(QFileInfo::exists(second));
    // The controller can report its end before the pool's thread is done. This wait keeps the
    // bundle's folder and the sheet alive until no job is left.
    settleExports();
}

// Ten editors of projects of one name export at once, each from its own sheet: each sheet's name was free when
// it started, and each finished file takes the next free name when it is moved into place, so ten files stay and
// each result names its own.
TEST_F(ExportSheetTest, ExportsAtOnceUnderOneNameLeaveAFileEach)
{
    const auto compositor = RenderEngine::shared();
    if (!compositor)
        GTEST_SKIP() << "no compositor on this machine";
    const QDir downloads(ExportController::exportDirectory());
    ExportSettings settings = with(ExportFormat::video, {}, VideoQuality::native);
    settings.videoFrameRate = 30;
    m_preferences.setExportSettings(settings);
    constexpr int count = 10;
    // The order of these vectors matters: they are destroyed in reverse, so the sheets go before
    // the controllers they refer to, and the bundles' folders go last. Holding pointers keeps the
    // referenced controllers in place while the vectors grow.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::unique_ptr<ExportController>> controllers;
    std::vector<std::unique_ptr<ExportSheet>> sheets;
    for (int i = 0; i < count; ++i) {
        // All ten bundles are called "Demo.tavrin", so each needs a folder of its own or they
        // would be written over one another.
        folders.push_back(std::make_unique<QTemporaryDir>());
        const RecordingProject project
            = makeColourBundle(folders.back()->path(), QStringLiteral("Demo"), QColor(20 * i, 70, 220), 0.5);
        controllers.push_back(std::make_unique<ExportController>());
        sheets.push_back(std::make_unique<ExportSheet>(project, compositor, *controllers.back(), m_preferences));
        sheets.back()->show();
    }
    // A loop of its own, once all the sheets stand: the exports then start close together, without
    // the making of a bundle between two clicks.
    for (const auto& sheet : sheets)
        QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            // Any end counts here, failure included. The loop below then reports which kind it
            // was, with the message.
            return std::all_of(controllers.begin(), controllers.end(),
                [](const auto& c) { return c->state().kind != State::Kind::running; });
        },
        240));

    // Which sheet gets which number is left open, as it depends on the order in which the jobs
    // finish. Two results naming the same file would collapse in the set and make the comparison
    // below fail.
    std::set<QString> results;
    for (int i = 0; i < count; ++i) {
        const State& state = controllers[size_t(i)]->state();
        ASSERT_EQ(state.kind, State::Kind::finished) << state.message.toStdString();
        results.insert(state.path);
        EXPECT_EQ(sheets[size_t(i)]->fileNameLabel()->text(), QFileInfo(state.path).fileName());
        if (QFileInfo(state.path).fileName() == QStringLiteral("Demo (10).mp4"))
            keepGrab(sheets[size_t(i)]->grab().toImage(), QStringLiteral("export-sheet-result-numbered.png"));
    }
    // The first file has no number and the second starts at 2, so ten exports end at "Demo
    // (10).mp4" and there is no "(1)".
    std::set<QString> expected { downloads.filePath(QStringLiteral("Demo.mp4")) };
    for (int n = 2; n <= count; ++n)
        expected.insert(downloads.filePath(QStringLiteral("Demo (%1).mp4").arg(n)));
    EXPECT_EQ(results, expected);
    // No partial file stays either (the folder is shared with the other tests: only this test's names count).
    const QStringList files = downloads.entryList({ QStringLiteral("*Demo*") }, QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), count) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString& path : expected)
        EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
    settleExports();
}

// A project whose name is as long as a bundle's name allows exports under that name, both formats.
TEST_F(ExportSheetTest, AProjectOfTheLongestNameExports)
{
    const auto compositor = RenderEngine::shared();
    if (!compositor)
        GTEST_SKIP() << "no compositor on this machine";
    // 248 one-byte letters and the 7 bytes of ".tavrin" make 255. The finished file takes 248 + 4
    // = 252 bytes, which leaves 3 to spare for any longer name used while it is being written.
    const QString name(248, QChar(0x0078)); // "<name>.tavrin" takes the whole 255 bytes
    const RecordingProject project = makeColourBundle(m_scratch.path(), name, QColor(200, 40, 40), 0.5);
    for (const ExportFormat format : { ExportFormat::video, ExportFormat::gif }) {
        SCOPED_TRACE(format == ExportFormat::gif ? "GIF" : "MP4");
        ExportSettings settings = with(format, GIFQuality::small, VideoQuality::native);
        settings.videoFrameRate = 30;
        m_preferences.setExportSettings(settings);
        // A controller for each format starts idle, so the second export cannot be taken for
        // finished because the first one was. It is declared before the sheet, which refers to it
        // and has to go first.
        ExportController controller;
        ExportSheet sheet(project, compositor, controller, m_preferences);
        sheet.show();
        QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
        ASSERT_TRUE(waitTurningEvents([&] { return controller.state().kind != State::Kind::running; }, 120));
        // The plain name is expected, without a number: the two formats differ in their suffix and
        // do not take each other's name.
        const QString file
            = QDir(ExportController::exportDirectory())
                  .filePath(name + (format == ExportFormat::gif ? QStringLiteral(".gif") : QStringLiteral(".mp4")));
        EXPECT_EQ(controller.state(), State::finished(file));
        EXPECT_GT(QFileInfo(file).size(), 0);
    }
    settleExports();
}

// The GIF the sheet writes has the size its summary gives, odd sides included: a GIF, unlike the H.264 movie,
// keeps the height or width the capture's shape gives. It is never wider than its quality, even where the height
// rounded up would make the width a column more.
TEST_F(ExportSheetTest, TheGifFileHasTheSizeTheSummaryGivesOddSidesIncluded)
{
    const auto compositor = RenderEngine::shared();
    if (!compositor)
        GTEST_SKIP() << "no compositor on this machine";
    // The written size is compared three times: with the summary before the export, with the size
    // in the GIF's own header, and with the first frame as decoded.
    struct Case {
        const char* name;
        QSize capture;
        AspectPreset aspect;
        GIFQuality quality;
        QSize written;
    };
    // The width is the quality's and the rows follow from the shape: 720 * 36 / 64 is 405. For the
    // vertical case the shape is the preset's 9:16 and not the capture's, so 480 * 16 / 9 gives
    // 853.3, rounded to 853.
    const Case cases[] = {
        { "16:9 at 720 wide: 405 rows", { 64, 36 }, AspectPreset::original, GIFQuality::balanced, { 720, 405 } },
        { "vertical at 480 wide: 853 rows", { 64, 40 }, AspectPreset::vertical, GIFQuality::small, { 480, 853 } },
        // 480 columns of 44:38 are 414.55 rows, 415 rounded; 415 rows would be 480.53 columns, 481 rounded.
        { "odd height at small", { 44, 38 }, AspectPreset::original, GIFQuality::small, { 480, 415 } },
        // 720 columns of a 642 x 424 window are 475.51 rows, 476 rounded; 476 rows would be 720.74 columns.
        { "a window at balanced", { 642, 424 }, AspectPreset::original, GIFQuality::balanced, { 720, 476 } },
        // 960 columns of 34:20 are 564.71 rows, 565 rounded; 565 rows would be 960.5 columns.
        { "odd height at crisp", { 34, 20 }, AspectPreset::original, GIFQuality::crisp, { 960, 565 } },
        // 720 columns of 640:422 are 474.75 rows, 475 rounded; 475 rows are 720.38 columns, 720 rounded.
        { "rounded down at balanced", { 640, 422 }, AspectPreset::original, GIFQuality::balanced, { 720, 475 } },
        { "4:3 stays even", { 64, 48 }, AspectPreset::original, GIFQuality::small, { 480, 360 } },
        { "4:3 at crisp", { 64, 48 }, AspectPreset::original, GIFQuality::crisp, { 960, 720 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name
            = QStringLiteral("size-%1x%2-%3").arg(c.capture.width()).arg(c.capture.height()).arg(int(c.aspect));
        RecordingProject project = makeColourBundle(m_scratch.path(), name, QColor(40, 70, 220), 0.2, c.capture);
        project.render.aspect = c.aspect;
        m_preferences.setExportSettings(with(ExportFormat::gif, c.quality));
        // The controller is shared by the rows and still holds the last row's finished state. Left
        // there, it would satisfy the wait below even if the click had started nothing.
        m_controller.setState(State::idle());
        ExportSheet sheet(project, compositor, m_controller, m_preferences);
        sheet.show();
        // Ends with the separator, so that a height with further digits cannot match. Start and
        // end of the summary are checked, and the frame count between them is left to the test of
        // the texts.
        const QString size = QStringLiteral("%1 × %2 · ").arg(c.written.width()).arg(c.written.height());
        EXPECT_TRUE(sheet.summaryLabel()->text().startsWith(size)) << sheet.summaryLabel()->text().toStdString();
        const QString colours = QStringLiteral(" · %1 colours").arg(paletteColors(c.quality));
        EXPECT_TRUE(sheet.summaryLabel()->text().endsWith(colours)) << sheet.summaryLabel()->text().toStdString();

        QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
        ASSERT_TRUE(waitTurningEvents([&] { return m_controller.state().kind != State::Kind::running; }, 120));
        ASSERT_EQ(m_controller.state().kind, State::Kind::finished) << m_controller.state().message.toStdString();
        // The path comes from the state and is not built from the name: the two 64 × 48 cases
        // share a project name, so the second file gets a number.
        const giftest::GifStructure gif = giftest::walk(giftest::readFile(m_controller.state().path));
        ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
        EXPECT_EQ(QSize(gif.width, gif.height), c.written);
        // A second reading, independent of the header: ffmpeg has to decode the file, and its
        // first frame has to have the same size.
        const giftest::DecodedGif decoded = giftest::decodeWithFfmpeg(m_controller.state().path);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        ASSERT_FALSE(decoded.frames.empty());
        EXPECT_EQ(decoded.frames.front().size(), c.written);
    }
    settleExports();
}

// Cancel and Escape both stop the job and return the controller to idle, but Cancel goes back to
// the options while Escape closes the sheet as well.
TEST_F(ExportSheetTest, EscapeWhileRunningCancelsAndClosesAndCancelShowsTheOptions)
{
    const auto compositor = RenderEngine::shared();
    if (!compositor)
        GTEST_SKIP() << "no compositor on this machine";
    const RecordingProject project = makeColourBundle(m_scratch.path(), QStringLiteral("esc"), QColor(40, 200, 80), 1);
    m_preferences.setExportSettings(with(ExportFormat::gif));

    ExportSheet sheet(project, compositor, m_controller, m_preferences);
    sheet.show();
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    ASSERT_EQ(sheet.pages()->currentIndex(), ExportSheet::progressPage);
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    // Idle is expected straight after the click, without waiting for the job, which may still be
    // winding down on its thread.
    EXPECT_EQ(m_controller.state(), State::idle());
    EXPECT_EQ(sheet.pages()->currentIndex(), ExportSheet::optionsPage);
    EXPECT_TRUE(sheet.isVisible());

    // Started right after the cancel, so the new export has to cope with an earlier job that may
    // not have ended yet.
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    ASSERT_EQ(m_controller.state().kind, State::Kind::running);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(m_controller.state(), State::idle());
    EXPECT_FALSE(sheet.isVisible());
    settleExports();
    // Checked again once the jobs and their queued calls have run: a late report from a cancelled
    // export must not bring its result back.
    EXPECT_EQ(m_controller.state(), State::idle());
    EXPECT_FALSE(QFileInfo::exists(QDir(ExportController::exportDirectory()).filePath(QStringLiteral("esc.gif"))));
}

TEST_F(ExportSheetTest, AFailureShowsTheSentenceAndTryAgainKeepsTheSettings)
{
    const RecordingProject project
        = makeColourBundle(m_scratch.path(), QStringLiteral("fail"), QColor(40, 200, 80), 0.3);
    m_preferences.setExportSettings(with(ExportFormat::gif, GIFQuality::crisp));
    // The missing compositor is what makes the rendering fail, so this test runs on machines
    // without GL too and has no skip.
    ExportSheet sheet(project, nullptr, m_controller, m_preferences);
    sheet.show();
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller.state().kind == State::Kind::failed; }, 60));
    EXPECT_EQ(sheet.pages()->currentIndex(), ExportSheet::failurePage);
    EXPECT_EQ(sheet.failureLabel()->text(), "Rendering failed part-way through the export.");
    keepGrab(sheet.grab().toImage(), QStringLiteral("export-sheet-failure.png"));
    // Try Again leads back to the options and does not start another export by itself, so the user
    // can change a setting first.
    QTest::mouseClick(sheet.tryAgainButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.pages()->currentIndex(), ExportSheet::optionsPage);
    // Crisp is not what with() gives by default, so settings rebuilt on the way back would show
    // here.
    EXPECT_EQ(sheet.settings().gifQuality, GIFQuality::crisp);
    settleExports();
}

// A home whose desktop never made the Downloads folder, or names it in its own language (user-dirs.dirs): Export
// makes the folder and writes there. Where the folder cannot be made the failure names it, and the failure's
// Save As… exports to the file chosen instead.
TEST_F(ExportSheetTest, TheExportFolderIsMadeWhenMissingAndNamedWhenItCannotBe)
{
    const auto compositor = RenderEngine::shared();
    if (!compositor)
        GTEST_SKIP() << "no compositor on this machine";
    // Stands in for the real panels: a request for files is answered inside the call with the file
    // set beforehand, and alerts and text questions are ignored.
    struct AnsweringPrompter : Prompter {
        QStringList answer;
        void alert(QWidget*, const Alert&, std::function<void(int)>) override { }
        void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> done) override
        {
            done(answer);
        }
        void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)>) override { }
    } prompter;
    prompter.answer = QStringList { QDir(m_scratch.path()).filePath(QStringLiteral("chosen.gif")) };
    Prompter::install(&prompter);
    const QDir home = QDir::home();
    const QString userDirs = QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))).filePath("user-dirs.dirs");
    QDir().mkpath(QFileInfo(userDirs).path());
    // Runs on a failed ASSERT as well. The home is shared by the tests of this program, so the
    // prompter, user-dirs.dirs and the Downloads folder have to be put back for those that follow.
    // Declared after the prompter, it uninstalls it before the object is gone.
    const auto restore = qScopeGuard([&] {
        Prompter::install(nullptr);
        QFile::remove(userDirs);
        QFile::remove(home.filePath(QStringLiteral("plain-file")));
        QDir(home.filePath(QStringLiteral("Téléchargements"))).removeRecursively();
        home.mkpath(QStringLiteral("Downloads"));
    });
    // No folder can be made below a plain file, whoever runs the test. A folder without write
    // permission would not do, as root can write there all the same.
    ASSERT_TRUE(QFile(home.filePath(QStringLiteral("plain-file"))).open(QIODevice::WriteOnly));

    const RecordingProject project
        = makeColourBundle(m_scratch.path(), QStringLiteral("home"), QColor(200, 90, 30), 0.3);
    m_preferences.setExportSettings(with(ExportFormat::gif));
    struct Case {
        const char* name;
        const char* userDirsLine; // none: no user-dirs.dirs
        QString folder;
        bool exports;
    };
    const Case cases[] = {
        { "no Downloads folder", nullptr, home.filePath(QStringLiteral("Downloads")), true },
        { "localised name", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
            home.filePath(QStringLiteral("Téléchargements")), true },
        { "under a file", "XDG_DOWNLOAD_DIR=\"$HOME/plain-file/Downloads\"\n",
            home.filePath(QStringLiteral("plain-file/Downloads")), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Downloads and the row's own folder are both removed, so every row starts without its
        // target. Removing a folder that is not there counts as success.
        ASSERT_TRUE(QDir(home.filePath(QStringLiteral("Downloads"))).removeRecursively());
        ASSERT_TRUE(QDir(c.folder).removeRecursively());
        QFile::remove(userDirs);
        // Without this file the folder falls back to Downloads in the home. The block closes the
        // file, so the line is on disk before the export looks for it.
        if (c.userDirsLine) {
            QFile file(userDirs);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.userDirsLine);
        }
        m_controller.setState(State::idle());
        ExportSheet sheet(project, compositor, m_controller, m_preferences);
        sheet.show();
        QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
        ASSERT_TRUE(waitTurningEvents([&] { return m_controller.state().kind != State::Kind::running; }, 120));
        if (c.exports) {
            // The folder was just made and is empty, so the file takes the plain name without a
            // number.
            EXPECT_EQ(m_controller.state(), State::finished(QDir(c.folder).filePath(QStringLiteral("home.gif"))));
            continue;
        }
        ASSERT_EQ(m_controller.state().kind, State::Kind::failed);
        EXPECT_EQ(sheet.pages()->currentIndex(), ExportSheet::failurePage);
        // The message has to give the whole path that could not be made, which here comes from
        // user-dirs.dirs, and the system's reason.
        EXPECT_EQ(sheet.failureLabel()->text(),
            QStringLiteral("Could not start the export in “%1”: Not a directory").arg(c.folder));
        EXPECT_TRUE(sheet.tryAgainButton()->isVisible());
        ASSERT_TRUE(sheet.failureSaveAsButton()->isVisible());
        keepGrab(sheet.grab().toImage(), QStringLiteral("export-sheet-unwritable-folder.png"));
        // The prompter answers within the click, so the export should be running by the time the
        // wait begins. If it were still failed, the wait would end at once and the check of the
        // path would show it.
        QTest::mouseClick(sheet.failureSaveAsButton(), Qt::LeftButton);
        ASSERT_TRUE(waitTurningEvents([&] { return m_controller.state().kind != State::Kind::running; }, 120));
        EXPECT_EQ(m_controller.state(), State::finished(prompter.answer.first()));
    }
    settleExports();
}

namespace {

// The save panel the sheet's Save As… shows; null when none shows.
QFileDialog* pressSaveAs(ExportSheet& sheet)
{
    // The click has to return while the panel is still open. A panel run to its end inside the
    // click would block the test here.
    QTest::mouseClick(sheet.saveAsButton(), Qt::LeftButton);
    return shownFilePanel();
}

} // namespace

// Save As… writes the name as typed: the proposal of a project whose name holds quotes and markup, "%1", a line
// break, 255 bytes, ":", with ".gif" added where it was left out; the result card names the file and shows a
// picture's symbol for it. A name the panel cannot take ("/" naming a folder that is not there, too long for a file)
// leaves the panel open with the name as typed and the reason in plain words under it, and the name corrected and
// Return export there. Over a file whose name reads as markup the question shows the name as it stands and fits the
// screen, nothing reads the named pipe a name points a picture at, and the program still answers (a SIGTERM reaches
// the main loop, Escape closes the question and leaves the panel); Replace writes the GIF there.
TEST_F(ExportSheetTest, SaveAsWritesTheNameAsTypedAndAsksInWords)
{
    const auto compositor = RenderEngine::shared();
    if (!compositor)
        GTEST_SKIP() << "no compositor on this machine";
    const QString downloads = ExportController::exportDirectory();
    // The second half writes files straight into this folder before any export could make it.
    ASSERT_TRUE(QDir().mkpath(downloads));
    const RecordingProject project
        = makeColourBundle(m_scratch.path(), QStringLiteral("Say \"hi\" & <b>bye"), QColor(40, 90, 200), 0.3);
    m_preferences.setExportSettings(with(ExportFormat::gif));
    // One quote, 249 letters, one quote and ".gif" make 1 + 249 + 1 + 4 = 255 bytes, the longest
    // name common file systems take.
    const QString longName = QStringLiteral("\"") + QString(249, QLatin1Char('x')) + QStringLiteral("\".gif");
    ASSERT_EQ(longName.toUtf8().size(), 255);
    std::vector<TypedName> names {
        { "the proposal", QString(), {}, {}, QStringLiteral("Say \"hi\" & <b>bye.gif") },
        { "percent signs", QStringLiteral("100% %1 done.gif"), {}, {}, QStringLiteral("100% %1 done.gif") },
        { "a line break", QStringLiteral("two\nlines.gif"), {}, {}, QStringLiteral("two\nlines.gif") },
        { "255 bytes", longName, {}, {}, longName },
    };
    // The shared list adds the names that other save panels are tested with as well, fitted to
    // this suffix and folder.
    for (const TypedName& name : typedNames(QStringLiteral(".gif"), QDir(downloads).dirName()))
        names.push_back(name);
    int row = 0;
    for (const TypedName& name : names) {
        SCOPED_TRACE(name.label);
        m_controller.setState(State::idle());
        ExportSheet sheet(project, compositor, m_controller, m_preferences);
        sheet.show();
        QFileDialog* panel = pressSaveAs(sheet);
        ASSERT_TRUE(panel);
        // The proposal is the project's name with the suffix, character for character: no quote or
        // bracket may be replaced or escaped.
        EXPECT_EQ(nameField(panel)->text(), QStringLiteral("Say \"hi\" & <b>bye.gif"));
        // The name reaches the panel in one of three ways: Return alone accepts the proposal, a
        // name with a line break that should be accepted is handed over by saveUnder, and the rest
        // go through typeName, which also gets the picture name for a refusal.
        if (name.typed.isEmpty())
            QTest::keyClick(nameField(panel), Qt::Key_Return);
        else if (name.typed.contains(QLatin1Char('\n')) && name.reason.isEmpty())
            saveUnder(panel, name.typed); // a line break cannot be typed into the field
        else
            typeName(panel, name, QStringLiteral("export-sheet-save-as-refused-%1.png").arg(++row));
        const QString written = QDir(downloads).filePath(name.written);
        // Frees the name at the end of the row, also after a failed ASSERT. A file left behind
        // would make a later row with the same name meet the question about replacing it.
        const auto removeWritten = qScopeGuard([&] { QFile::remove(written); });
        // Waits for finished itself: the controller was set to idle above, and a wait for "not
        // running" could end before the export had started.
        ASSERT_TRUE(waitTurningEvents([&] { return m_controller.state().kind == State::Kind::finished; }, 120));
        EXPECT_EQ(m_controller.state(), State::finished(written));
        // Both GIF signatures, GIF87a and GIF89a, begin with these four bytes.
        EXPECT_TRUE(readFile(written).startsWith("GIF8"));
        EXPECT_EQ(sheet.fileNameLabel()->text(), name.written);
        // Draws the expected symbol with the card's own text colour, size and pixel ratio, so that
        // the two images can be compared pixel by pixel.
        const QImage picture = Icons::tinted(QStringLiteral("photo"),
            sheet.fileSizeLabel()->palette().color(QPalette::WindowText), 36, sheet.devicePixelRatioF())
                                   .toImage();
        EXPECT_EQ(sheet.fileIconLabel()->pixmap().toImage(), picture) << "a picture's symbol on the card";
        if (name.written == QStringLiteral("Holiday.gif"))
            keepGrab(sheet.grab().toImage(), QStringLiteral("export-sheet-result-typed-without-suffix.png"));
    }

    // The second half covers names that already exist. Each goes through the panel twice: the
    // first time the question is dismissed and the file has to survive, the second time Replace is
    // pressed.
    const HostileNames hostile(m_scratch.path());
    int n = 0;
    for (const HostileNames::Name& c : hostile.names()) {
        SCOPED_TRACE(c.label);
        const QString file = QDir(downloads).filePath(c.name + QStringLiteral(".gif"));
        const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
        // Known contents, so that an untouched file can be told from a replaced one.
        writeFile(file, "kept");
        m_controller.setState(State::idle());
        ExportSheet sheet(project, compositor, m_controller, m_preferences);
        sheet.show();
        QFileDialog* panel = pressSaveAs(sheet);
        ASSERT_TRUE(panel);
        saveUnder(panel, QFileInfo(file).fileName());
        expectReplaceAskedInWords(
            QFileInfo(file).fileName(), QStringLiteral("export-sheet-replace-markup-name-%1.png").arg(++n));
        EXPECT_TRUE(panel->isVisible()) << "the panel stays for another name";
        // Showing and closing the question must not touch the file: neither emptied nor opened for
        // writing in advance.
        EXPECT_EQ(readFile(file), QByteArray("kept"));

        // The same name in the same panel has to raise the question again, as the dismissal before
        // is not remembered as an answer.
        saveUnder(panel, QFileInfo(file).fileName());
        QMessageBox* box = ShownAlert::showing();
        ASSERT_TRUE(box);
        // The button is found by its text. If none is called "Replace", nothing is pressed and the
        // wait below runs out.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Replace"))
                button->click();
        ASSERT_TRUE(waitTurningEvents([&] { return m_controller.state().kind == State::Kind::finished; }, 120));
        EXPECT_EQ(m_controller.state(), State::finished(file));
        EXPECT_TRUE(readFile(file).startsWith("GIF8"));
    }
    // Looked at after all the names have been through, so it covers each sheet, panel and question
    // above. Opening a pipe for reading blocks until something writes to it, so a picture loaded
    // from it could hang the program.
    EXPECT_FALSE(hostile.pipeOpened()) << "a picture was read from the named pipe";
    settleExports();
}
