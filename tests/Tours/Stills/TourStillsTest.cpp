// The tour's stills and editor shots of a real demo project, drawn with the shared compositor.
#include "Tours/ScreenshotTour.h"
#include "Tours/TourStills.h"

#include "Render/RenderEngine.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Tours/DemoRecording.h"
#include "Tours/TourStaging.h"

#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// The stills and shots draw copies with the watermark on, the vertical aspect and the plain look: the staged
// project the later stages use keeps its own look and edit, the watermark off.
TEST(TourStills, DrawCopiesAndLeaveTheStagedProjectAsItWas)
{
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    ASSERT_TRUE(compositor);
    QTemporaryDir folder;
    RecordingProject project = DemoRecording::make(folder.filePath(QStringLiteral("demo.tavrin")));
    const TourStaging::Staged staged
        = TourStaging::stage(project, TourStaging::writeLogo(folder.filePath(QStringLiteral("logo.png"))));
    const RecordingProject before = project;

    Preferences preferences(folder.filePath(QStringLiteral("Tavrin.conf")));
    AppModel app(preferences, preferences.fileName(), folder.filePath(QStringLiteral("Autosave")), nullptr);
    const QString output = folder.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(output));
    ScreenshotTour::Run run { output, TourLog(QDir(output).filePath(QStringLiteral("tour.log"))),
        { app, preferences }, compositor, project, staged };

    TourStills::outputStills(run);
    EXPECT_FALSE(run.project.render.branding.watermark.enabled);
    TourStills::editorShots(run);
    EXPECT_EQ(run.project.render, before.render);
    EXPECT_EQ(run.project.edits, before.edits);

    const struct {
        const char* file;
        QSize size;
    } written[] = {
        { "output-zoomed.png", { 1728, 1080 } },
        { "output-wide.png", { 1728, 1080 } },
        { "output-vertical.png", { 608, 1080 } },
        { "output-watermark.png", { 1728, 1080 } },
        { "output-raw.png", { 1728, 1080 } },
        { "editor.png", { 1440, 860 } },
        { "editor-drawing.png", { 1440, 860 } },
        { "editor-caption.png", { 1440, 860 } },
        { "editor-watermark.png", { 1440, 860 } },
    };
    for (const auto& file : written)
        EXPECT_EQ(QImage(QDir(output).filePath(QLatin1String(file.file))).size(), file.size) << file.file;
    // The log keeps the still lines; the editor shots' lines reach the console only.
    EXPECT_EQ(QString::fromUtf8(test::readFile(run.log.path())).count(QLatin1Char('\n')), 5);
}

} // namespace
} // namespace tavrin
