/*
 * Builds a project over a generated movie, opens a preview controller on its compositions, and
 * reads back which coded frame that preview shows.
 */
#include "TestSupport/PreviewFixtures.h"

#include "Playback/PreviewReader.h"
#include "Render/RenderEngine.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

namespace tavrin::test {

RecordingProject indexedProject(const QString& folder, const MovieRecipe& recipe)
{
    // The duration comes from the recipe, so project and movie agree: 90 frames at 30 fps make 3
    // s.
    RecordingProject project
        = makeProject(folder, double(recipe.frameCount) / recipe.fps, !recipe.tones.empty(), false);
    writeMovie(project.path(RecordingProject::captureFile), recipe);
    return project;
}

std::unique_ptr<PreviewController> openPreview(const RecordingProject& project, PreviewOptions options)
{
    const CutComposition composition = CutComposition::makeNow(project);
    return std::make_unique<PreviewController>(project, RenderEngine::shared(), composition,
        CutComposition::audioMix(project, composition, nullptr),
        options.camera ? CutComposition::cameraNow(project) : std::nullopt, options.loops, options.muted);
}

int indexAtPlayhead(const PreviewController& preview)
{
    // A failed wait only records a test failure and carries on, so the frame may still be absent
    // below and is checked again before its texture is read.
    EXPECT_TRUE(waitTurningEvents([&] { return !preview.screenReader().busy() && preview.videoFrame(); }));
    const std::optional<PreviewController::VideoFrame> frame = preview.videoFrame();
    return frame ? indexShown(frame->texture) : -1;
}

} // namespace tavrin::test
