// The UI dump's editor sections in this process, over the isolated stores, the self-test's fixture and the real
// compositor: every view draws a copy, so the projects the sections hand on are what they were when made.
#include "App/AutomationIsolation.h"
#include "App/UIPreviewEditorSections.h"
#include "Playback/PreviewController.h"
#include "Render/RenderEngine.h"
#include "SelfTest/SelfTestFixture.h"
#include "TestSupport/Printers.h"
#include "TestSupport/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

void expectSame(const RecordingProject& now, const RecordingProject& before, const char* what)
{
    EXPECT_EQ(now.url, before.url) << what;
    EXPECT_EQ(now.edits, before.edits) << what;
    EXPECT_EQ(now.render, before.render) << what;
    EXPECT_EQ(now.metadata.hasSystemAudio, before.metadata.hasSystemAudio) << what;
    EXPECT_EQ(now.metadata.hasMicrophone, before.metadata.hasMicrophone) << what;
    EXPECT_EQ(now.metadata.duration, before.metadata.duration) << what;
}

} // namespace

TEST(UiDumpEditorSections, ViewsDrawCopiesAndLeaveTheProjectsAsTheyWere)
{
    QTemporaryDir output;
    QTemporaryDir scratch;
    isolateAutomation(scratch.path());
    UIPreviewDump::Context run { output.path(), scratch.path(), SelfTest::makeFixture(scratch.path()),
        RenderEngine::shared() };
    ASSERT_TRUE(run.compositor);
    const RecordingProject fixture = run.fixture;

    const auto state = UIPreviewEditorSections::makeState();
    UIPreviewEditorSections::timelineToolStripAndInspector(*state, run);
    const RecordingProject timeline = state->timeline;
    ASSERT_EQ(timeline.edits.annotations.size(), 4u);
    UIPreviewEditorSections::librarySidebars(*state, run);
    const RecordingProject audio = state->audio;
    ASSERT_EQ(audio.edits.audio.added.size(), 1u);
    UIPreviewEditorSections::timelineStatesAndLookPanels(*state, run);
    UIPreviewEditorSections::renderedFramesAndAnnotations(*state, run);

    expectSame(run.fixture, fixture, "fixture");
    expectSame(state->timeline, timeline, "timeline project");
    expectSame(state->audio, audio, "audio fixture");
    // The preview still stands where the pictures put it.
    EXPECT_NEAR(state->controller->currentTime(), 2.2, 1e-6);
    // 26 pictures and the sample logo.
    EXPECT_EQ(test::folderEntries(output.path()).size(), 27);
}
