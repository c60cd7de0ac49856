// The quick-export model over real exports and a real poster still on the GL compositor; the 3 s reset is fired
// by the test.
#include "ExportDialog/QuickExportModel.h"

#include "ExportDialog/QuickExportCard.h"

#include "ExportDialogTestKit.h"
#include "Render/RenderEngine.h"
#include "Shell/AppHooks.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PrivateSessionBus.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;
using Kind = QuickExportModel::State::Kind;

namespace {

// Fixture for the tests that need a model over a recorded project. Base class members such as
// m_folder, m_project and m_compositor are built before the members here and destroyed after them,
// which m_preferences relies on for its path.
class QuickExportModelTest : public BundleTest {
protected:
    // The colour is the one the poster test looks for again in the middle of the rendered still.
    QuickExportModelTest()
        : BundleTest(QStringLiteral("Quick"), QColor(40, 70, 220))
    {
    }
    void SetUp() override
    {
        BundleTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the rest of this one would still run.
        if (IsSkipped())
            return;
        // Format, size and frame rate are set explicitly so that the exports do not depend on
        // whatever the defaults happen to be.
        ExportSettings settings = ExportSettings::defaultSettings();
        settings.format = ExportFormat::video;
        settings.videoQuality = VideoQuality::p720;
        settings.videoFrameRate = 30;
        m_preferences.setExportSettings(settings);
    }

    // Builds a model and returns it once it is idle. It uses EXPECT rather than ASSERT because a
    // fatal assertion can only be used in a function returning void. The compositor may be null,
    // and the model must still leave the rendering state then.
    std::unique_ptr<QuickExportModel> makeModel(std::shared_ptr<Compositor> compositor)
    {
        // The timer is handed the address of m_reset, so a test can fire the reset itself instead
        // of waiting for it. The fixture outlives the model, which is a local of the test body.
        auto model = std::make_unique<QuickExportModel>(
            m_project, std::move(compositor), m_preferences, std::make_unique<FiredResetTimer>(&m_reset));
        EXPECT_EQ(model->state().kind, Kind::rendering);
        EXPECT_TRUE(waitTurningEvents([&] { return model->state().kind == Kind::idle; }, 60));
        return model;
    }

    // The settings file lives in the test's own folder, so a run neither reads nor changes the
    // user's preferences.
    Preferences m_preferences { QDir(m_folder.path()).filePath(QStringLiteral("Tavrin.conf")) };
    // Empty until a reset has been armed. Calling an empty std::function throws, so tests check it
    // first where it may not be set.
    std::function<void()> m_reset;
};

} // namespace

TEST(QuickExportModelRules, PosterTimesAndSummaries)
{
    // A long recording gives 3.5. The 0.12 row expects 0.02, which is 0.1 before the end, while
    // for 0.05 the same step would go below zero, so 0 is expected.
    const std::pair<double, double> times[] = { { 10, 3.5 }, { 0.12, 0.02 }, { 0.05, 0 }, { 0, 0 } };
    // The comparison is near rather than exact because decimal values such as 0.12 have no exact
    // binary form.
    for (auto [duration, time] : times)
        EXPECT_NEAR(QuickExportModel::posterTime(duration), time, 1e-12) << duration;

    // The same object serves both formats. The GIF quality is still set when the format turns to
    // video, so the second summary also shows that fields of the other format are left out.
    ExportSettings settings = ExportSettings::defaultSettings();
    settings.format = ExportFormat::gif;
    settings.gifQuality = GIFQuality::balanced;
    EXPECT_EQ(QuickExportModel::summary(settings), QString::fromUtf8("Will export GIF · 720px · 15fps · Balanced"));
    settings.format = ExportFormat::video;
    settings.videoQuality = VideoQuality::p1080;
    settings.videoFrameRate = 60;
    settings.compression = CompressionPreset::social;
    EXPECT_EQ(QuickExportModel::summary(settings), QString::fromUtf8("Will export MP4 · 1080p · 60fps · Social Media"));
}

TEST(QuickExportModelRules, CardSizesFollowTheOutputAspect)
{
    struct Case {
        const char* name;
        AspectPreset aspect;
        QSizeF capture;
        bool introducing;
        QSize size;
    };
    // The width is 320, or 400 when introducing, and the height follows the aspect. Vertical gives
    // 320 × 16 / 9 = 568.9, rounded to 569, and the 2880 x 1800 capture gives 320 × 1800 / 2880 =
    // 200. The last two rows pin the limits: 10 x 2000 would give 64000 but stops at 1600, five
    // times the width, and 640 x 0.5 would give 0.25 but is raised to 1.
    const Case cases[] = {
        { "wide", AspectPreset::wide, { 640, 480 }, false, { 320, 180 } },
        { "vertical", AspectPreset::vertical, { 640, 480 }, false, { 320, 569 } },
        { "vertical, introduced", AspectPreset::vertical, { 640, 480 }, true, { 400, 711 } },
        { "original 2880 x 1800", AspectPreset::original, { 2880, 1800 }, false, { 320, 200 } },
        { "very narrow capture", AspectPreset::original, { 10, 2000 }, false, { 320, 1600 } },
        { "capture below a pixel high", AspectPreset::original, { 640, 0.5 }, false, { 320, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProject project;
        project.render.aspect = c.aspect;
        project.metadata.pixelSize = c.capture;
        EXPECT_EQ(QuickExportCard::size(project, c.introducing), c.size);
    }
}

TEST_F(QuickExportModelTest, ThePosterIsA600PixelStill)
{
    const auto model = makeModel(m_compositor);
    ASSERT_FALSE(model->posterImage().isNull());
    EXPECT_EQ(model->posterImage().height(), 600);
    keepGrab(model->posterImage(), QStringLiteral("quick-export-poster.png"));
    // Row 300 is half of the 600 pixel height, so this samples the centre. The tolerance of 20
    // allows for small colour shifts between the recording and the still.
    const QRgb middle = model->posterImage().pixel(model->posterImage().width() / 2, 300);
    EXPECT_NEAR(qBlue(middle), 220, 20);
    EXPECT_NEAR(qRed(middle), 40, 20);
}

TEST_F(QuickExportModelTest, CopyPutsTheFileOnTheClipboardAndReturnsToIdleAfterTheReset)
{
    const auto model = makeModel(m_compositor);
    model->copy();
    // Read straight after copy() with no events turned, so the model must enter the exporting
    // state before copy() returns.
    EXPECT_EQ(model->state().kind, Kind::exporting);
    EXPECT_EQ(model->state().stage, "Preparing");
    model->copy(); // ignored while exporting
    ASSERT_TRUE(waitTurningEvents([&] { return model->state().kind != Kind::exporting; }, 120));
    ASSERT_EQ(model->state().kind, Kind::finished) << model->state().message.toStdString();
    EXPECT_EQ(model->state().message, "Copied");
    const QString path = model->state().path;
    EXPECT_EQ(QFileInfo(path).absolutePath(), ExportController::clipboardFolder());
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl> { QUrl::fromLocalFile(path) });
    EXPECT_TRUE(QFileInfo::exists(m_project.path(RecordingProject::exportedFile)));

    model->copy(); // ignored while the result shows
    EXPECT_EQ(model->state().kind, Kind::finished);
    // The reset has to be armed by the time the result shows; the assertion also keeps the next
    // line from calling an empty function.
    ASSERT_TRUE(m_reset);
    m_reset();
    EXPECT_EQ(model->state().kind, Kind::idle);
}

// A failure's sentence stays until it is dismissed: no reset takes it away, and a copy is ignored while it shows.
// Dismissed, the model is ready for the next export.
TEST_F(QuickExportModelTest, AFailureStaysUntilDismissed)
{
    const auto model = makeModel(nullptr); // no compositor: no poster, and the export cannot draw
    EXPECT_TRUE(model->posterImage().isNull());
    // The second pass shows that a dismissed failure leaves the model able to export, and fail,
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        model->copy();
        ASSERT_EQ(model->state().kind, Kind::exporting);
        ASSERT_TRUE(waitTurningEvents([&] { return model->state().kind != Kind::exporting; }, 60));
        EXPECT_EQ(model->state().kind, Kind::failed);
        EXPECT_EQ(model->state().message, "Rendering failed part-way through the export.");
        // A failure need not arm the reset, so it may be empty here. If one was armed, firing it
        // must leave the failure in place.
        if (m_reset)
            m_reset();
        EXPECT_EQ(model->state().kind, Kind::failed) << "the failure stays";
        model->copy();
        EXPECT_EQ(model->state().kind, Kind::failed);
        model->dismissFailure();
        EXPECT_EQ(model->state().kind, Kind::idle);
    }
}

TEST_F(QuickExportModelTest, CopyCancelCopyKeepsTheNewFileAndAReleasedModelStillCopies)
{
    auto model = makeModel(m_compositor);
    model->copy();
    // The second copy follows without the test turning events in between, so anything the
    // cancelled export still delivers arrives while the new one is running and must not disturb
    // it.
    model->cancelExport();
    EXPECT_EQ(model->state().kind, Kind::idle);
    model->copy();
    ASSERT_EQ(model->state().kind, Kind::exporting);
    // Emptied so that the URL found below can only have been put there after this point.
    QApplication::clipboard()->clear();
    // The widget closes mid-export: the export still ends, is noted and lands on the clipboard.
    model.reset();
    settleExports();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    const QString path = data->urls().front().toLocalFile();
    // QFileInfo reports a size of 0 for a missing file, so this covers both existence and content.
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    EXPECT_TRUE(QFileInfo::exists(m_project.path(RecordingProject::exportedFile)));
}

// Save asks for a file first: a cancelled panel changes nothing; a file chosen while an export runs starts nothing; a
// chosen file is written, the state says "Saved" and its folder is shown (no file manager on the bus here, so
// the folder opens: the test takes that URL).
TEST_F(QuickExportModelTest, SaveAsksThenWritesAndRevealsOnlyWhenIdle)
{
    // Stands in for the file panel. With answer unset it behaves like a cancelled panel, and it
    // calls done before chooseFiles returns, so the effect of save() can be checked on the next
    // line.
    struct AnsweringPrompter : Prompter {
        std::optional<QStringList> answer;
        int asked = 0;
        void alert(QWidget*, const Alert&, std::function<void(int)>) override { }
        void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> done) override
        {
            ++asked;
            done(answer);
        }
        void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)>) override { }
    } prompter;
    QList<QUrl> opened;
    // Records the URL instead of opening it, and returns true to report success.
    AppHooks::openUrl() = [&opened](const QUrl& url) {
        opened.append(url);
        return true;
    };
    Prompter::install(&prompter);
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus);

    const auto model = makeModel(m_compositor);
    model->save();
    EXPECT_EQ(prompter.asked, 1);
    EXPECT_EQ(model->state().kind, Kind::idle) << "a cancelled panel starts nothing";

    const QString destination = QDir(m_folder.path()).filePath(QStringLiteral("Saved here.mp4"));
    model->copy();
    ASSERT_EQ(model->state().kind, Kind::exporting);
    prompter.answer = QStringList { destination };
    model->save();
    EXPECT_EQ(prompter.asked, 2) << "the panel still shows";
    ASSERT_TRUE(waitTurningEvents([&] { return model->state().kind == Kind::finished; }, 120));
    EXPECT_EQ(model->state().message, "Copied") << "the file chosen meanwhile started nothing";
    // Together with the "Copied" message this shows that the chosen file was dropped, not queued
    // until the running export ended.
    EXPECT_FALSE(QFileInfo::exists(destination));
    // Takes the model from finished back to idle; otherwise the next save() would start nothing.
    m_reset();

    model->save();
    ASSERT_EQ(model->state().kind, Kind::exporting);
    ASSERT_TRUE(waitTurningEvents([&] { return model->state().kind != Kind::exporting; }, 120));
    // Comparing the whole state also checks that the number and the stage text are cleared once
    // the export has finished.
    EXPECT_EQ(
        model->state(), (QuickExportModel::State { Kind::finished, 0, {}, destination, QStringLiteral("Saved") }));
    EXPECT_GT(QFileInfo(destination).size(), 0);
    // The folder may open after the state has already turned to finished, so this is waited for
    // separately.
    ASSERT_TRUE(waitTurningEvents([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(m_folder.path()) });
    // The prompter and the opened list are locals of this test, so a hook left in place would
    // refer to destroyed objects.
    Prompter::install(nullptr);
    AppHooks::openUrl() = nullptr;
}
