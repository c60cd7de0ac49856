/*
 * Draws one still of a project with the compositor and copies it into memory. The project gives a
 * scene and its output size, the capture movie gives the picture at the wanted time, and the
 * compositor draws both into a target of that size. The pixels are read back only after the draw.
 */
#include "SelfTest/SelfTestStill.h"

#include "SelfTest/SelfTest.h"
#include "Composition/CutComposition.h"
#include "Composition/FrameSource.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Project/RecordingProject.h"
#include "Render/Compositor.h"

namespace tavrin::SelfTest {

StillRenderer::Frame renderStill(
    const RecordingProject& project, const std::shared_ptr<Compositor>& compositor, double time, int height)
{
    StillRenderer::Frame frame;
    frame.scene = RenderScene::make(project, height, QImage(), nullptr);
    frame.width = int(frame.scene.layout.outputSize.width());
    frame.height = int(frame.scene.layout.outputSize.height());
    const std::shared_ptr<RenderTarget> target
        = RenderTarget::create(compositor->device(), QSize(frame.width, frame.height));
    if (!target)
        fail(QStringLiteral("could not allocate a render target"));

    // capture.mov itself, played whole from its first frame.
    CutComposition movie;
    movie.isCaptureMovie = true;
    // The movie is a single piece that starts at 0 in both the file and the composition, so time
    // needs no mapping.
    movie.video.push_back({ project.path(RecordingProject::captureFile), 0, 0, std::nullopt, 0, std::nullopt });
    movie.duration = ticksFromSeconds(project.metadata.duration);
    FrameSource source(std::move(movie), compositor->sharedDevice());
    std::shared_ptr<Texture> picture = source.texture(time);
    if (!picture)
        fail(QStringLiteral("no source frame at ") + number(time) + QLatin1Char('s'));

    compositor->render(frame.scene.frame(time, std::move(picture), nullptr), *target);
    // Four bytes a pixel without row padding: 960 × 540 takes 2,073,600 bytes, with rows 3,840
    // apart.
    frame.pixels.assign(size_t(frame.width) * size_t(frame.height) * 4, 0);
    target->readBack(frame.pixels.data(), qsizetype(frame.width) * 4);
    source.cancelReading();
    return frame;
}

} // namespace tavrin::SelfTest
