#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/Texture.h"
#include "Project/RecordingProject.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "Render/RenderScene.h"
#include "TestSupport/EditFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;

namespace {

Annotation annotation(AnnotationKind kind, double start, double end)
{
    Annotation a = test::annotation(start, end);
    a.kind = kind;
    return a;
}

// A 6 s display capture of 1600 × 1000 pixels at scale 2 with clicks at two places (so the zoom is planned),
// a typed text, a caption stored as placed freely, a rectangle and an image annotation.
class RenderSceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_device = RenderEngine::shared() ? RenderEngine::shared()->sharedDevice() : nullptr;
        ASSERT_TRUE(m_device) << "no compositor";

        m_project.url = m_folder.filePath("scene.tavrin");
        QDir().mkpath(m_project.url);
        CaptureMetadata& metadata = m_project.metadata;
        metadata.duration = 6;
        metadata.pixelSize = QSizeF(1600, 1000);
        metadata.pointSize = QSizeF(800, 500);
        metadata.scale = 2;
        metadata.frameRate = 30;
        metadata.hasClickEvents = true;
        m_project.edits = EditState::initial(6);
        for (double t = 0; t <= 6; t += 0.05)
            m_project.timeline.events.push_back({t, t < 3 ? 100.0 : 600.0, t < 3 ? 80.0 : 400.0});
        for (const double t : {1.0, 1.4, 4.0, 4.3}) {
            m_project.timeline.events.push_back({t, t < 3 ? 100.0 : 600.0, t < 3 ? 80.0 : 400.0,
                                                 CursorEventKind::leftDown});
        }
        std::stable_sort(m_project.timeline.events.edit().begin(), m_project.timeline.events.edit().end(),
                         [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; });
        m_project.timeline.originSamples = {{0, QRectF(0, 0, 800, 500)}};

        m_typed = annotation(AnnotationKind::text, 0.5, 2);
        m_typed.text = "Typed by hand";
        m_caption = annotation(AnnotationKind::text, 2, 3);
        m_caption.text = "Said aloud";
        m_caption.isSubtitle = true;
        m_caption.placedFreely = true;
        m_caption.anchor = TextAnchor::top;
        m_box = annotation(AnnotationKind::rectangle, 1, 4);
        m_image = annotation(AnnotationKind::image, 0, 6);
        m_image.imageAsset = importImage(Qt::red);
        m_project.edits.annotations = {m_typed, m_caption, m_box, m_image};
    }

    QString importImage(QColor colour)
    {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return m_project.importImage(png, "png");
    }

    RenderScene scene() const { return RenderScene::make(m_project, 1080, QImage(), m_device); }

    // The layer of an annotation; fails the test when it has none.
    static const AnnotationLayer& layerOf(const RenderScene& scene, const QUuid& id)
    {
        for (const AnnotationLayer& layer : scene.annotations) {
            if (layer.id == id)
                return layer;
        }
        ADD_FAILURE() << "no layer for " << id.toString().toStdString();
        static const AnnotationLayer none;
        return none;
    }

    QTemporaryDir m_folder;
    std::shared_ptr<GpuDevice> m_device;
    RecordingProject m_project;
    Annotation m_typed, m_caption, m_box, m_image;
};

} // namespace

TEST_F(RenderSceneTest, MakeBuildsEveryPartOfTheScene)
{
    const RenderScene made = scene();
    EXPECT_EQ(made.layout.outputSize, QSizeF(1728, 1080));
    EXPECT_EQ(made.captureSize, QSizeF(1600, 1000));
    EXPECT_EQ(made.captureScale, 2);
    EXPECT_FALSE(made.zoomTrack.segments.empty());
    EXPECT_FALSE(made.cursorTrack.positions.empty());
    EXPECT_EQ(made.duration, 6);
    EXPECT_EQ(made.overlays, m_project.edits.annotations);
    ASSERT_EQ(made.annotations.size(), 4u);
    EXPECT_EQ(made.annotations[3].id, m_image.id);
    EXPECT_TRUE(made.annotations[3].texture);
    EXPECT_EQ(made.assetDirectory, m_project.path(RecordingProject::assetsFolder));

    // A caption is drawn in the subtitle style and never placed freely; the list keeps it as stored.
    const AnnotationLayer& caption = layerOf(made, m_caption.id);
    const SubtitleStyle& style = m_project.render.subtitles;
    EXPECT_FALSE(caption.appearance.placedFreely);
    EXPECT_EQ(caption.appearance.anchor, style.anchor);
    EXPECT_EQ(caption.appearance.color, style.color);
    EXPECT_EQ(caption.appearance.size, style.size);
    EXPECT_TRUE(made.overlays[1].placedFreely);

    // Without a device: no layers, background or logo, but tracks and layout all the same.
    QImage background(64, 40, QImage::Format_RGB32);
    background.fill(Qt::darkCyan);
    m_project.render.branding.logoPath = m_folder.filePath("missing-logo.png");
    const RenderScene headless = RenderScene::make(m_project, 1080, background, nullptr);
    EXPECT_TRUE(headless.annotations.empty());
    EXPECT_FALSE(headless.backgroundTexture);
    EXPECT_FALSE(headless.logoTexture);
    EXPECT_EQ(headless.layout, made.layout);
    EXPECT_EQ(headless.zoomTrack.samples, made.zoomTrack.samples);
    EXPECT_EQ(headless.cursorTrack, made.cursorTrack);

    // With one: the background picture; a logo file that is missing gives no logo and no failure.
    const RenderScene drawn = RenderScene::make(m_project, 1080, background, m_device);
    ASSERT_TRUE(drawn.backgroundTexture);
    EXPECT_EQ(drawn.backgroundTexture->size(), QSize(64, 40));
    EXPECT_FALSE(drawn.logoTexture);
}

// Each settings change rebuilds what it touches and keeps the rest, textures included.
TEST_F(RenderSceneTest, SettingsUpdatesRebuildOnlyWhatChanged)
{
    QImage logo(30, 30, QImage::Format_RGB32);
    logo.fill(Qt::yellow);
    const QString logoPath = m_folder.filePath("logo.png");
    ASSERT_TRUE(logo.save(logoPath));

    struct Case {
        const char* name;
        std::function<void(RenderSettings&)> change;
        bool zoomReplanned, pointerRebuilt, plateMoved, logoLoaded, captionRedrawn;
    };
    const std::vector<Case> cases{
        {"padding", [](RenderSettings& s) { s.padding = 0.2; }, false, false, true, false, false},
        {"zoom style", [](RenderSettings& s) { s.zoom.style = ZoomStyle::dramatic; }, true, false, false, false,
         false},
        {"pointer smoothing", [](RenderSettings& s) { s.cursor.smoothing = 0.9; }, false, true, false, false, false},
        {"logo", [&](RenderSettings& s) { s.branding.logoPath = logoPath; }, false, false, false, true, false},
        {"subtitle style", [](RenderSettings& s) { s.subtitles.size = 0.08; }, false, false, false, false, true},
    };
    const RenderScene before = scene();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RenderSettings settings = m_project.render;
        row.change(settings);
        RecordingProject project = m_project;
        project.render = settings;
        const RenderScene after = before.updating(settings, project);

        EXPECT_EQ(after.settings, settings);
        EXPECT_EQ(after.zoomTrack == before.zoomTrack, !row.zoomReplanned);
        EXPECT_EQ(after.cursorTrack == before.cursorTrack, !row.pointerRebuilt);
        EXPECT_EQ(after.layout.plateRect == before.layout.plateRect, !row.plateMoved);
        EXPECT_EQ(after.layout.outputSize, before.layout.outputSize);
        EXPECT_EQ(bool(after.logoTexture), row.logoLoaded);
        EXPECT_EQ(layerOf(after, m_caption.id).texture == layerOf(before, m_caption.id).texture,
                  !row.captionRedrawn);
        // The typed text looks the same in every case: its layer is the same.
        EXPECT_EQ(layerOf(after, m_typed.id).texture, layerOf(before, m_typed.id).texture);
        EXPECT_EQ(after.backgroundTexture, before.backgroundTexture);
    }

    // The logo is loaded once and kept while its path stays.
    RenderSettings withLogo = m_project.render;
    withLogo.branding.logoPath = logoPath;
    const RenderScene logoScene = before.updating(withLogo, m_project);
    RenderSettings padded = withLogo;
    padded.padding = 0.05;
    EXPECT_EQ(logoScene.updating(padded, m_project).logoTexture, logoScene.logoTexture);
    EXPECT_GT(logoScene.logoTexture->mipLevelCount(), 1);
}

// A resize that keeps the aspect (within 0.5 %) keeps every layer; another aspect makes them again.
TEST_F(RenderSceneTest, RelayoutKeepsLayersWhileTheAspectStays)
{
    const RenderScene wide = scene().relaidOut(QSizeF(1920, 1080));
    struct Case {
        const char* name;
        QSizeF size;
        bool kept;
    };
    const std::vector<Case> cases{
        {"1280 x 720", {1280, 720}, true},
        {"within 0.5 %", {1924, 1080}, true},
        {"beyond 0.5 %", {1932, 1080}, false},
        {"1080 x 1080", {1080, 1080}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const RenderScene resized = wide.relaidOut(row.size);
        EXPECT_EQ(resized.layout.outputSize, row.size);
        ASSERT_EQ(resized.annotations.size(), wide.annotations.size());
        for (std::size_t i = 0; i < wide.annotations.size(); ++i) {
            if (!wide.annotations[i].texture)
                continue; // the rectangle has none
            EXPECT_EQ(resized.annotations[i].texture == wide.annotations[i].texture, row.kept) << i;
        }
    }
}

// An annotation list change reuses layers by id and look; an image moved keeps its picture.
TEST_F(RenderSceneTest, AnnotationUpdatesReuseLayersByIdAndLook)
{
    const RenderScene before = scene();
    const QString blue = importImage(Qt::blue);

    struct Case {
        const char* name;
        std::function<void(Annotation&)> change;
        bool textureKept;
    };
    const std::vector<Case> cases{
        {"moved", [](Annotation& a) { a.from = {0.1, 0.1}; a.to = {0.4, 0.3}; }, true},
        {"retimed", [](Annotation& a) { a.start = 1; a.end = 2; }, true},
        {"another colour", [](Annotation& a) { a.color = {0, 1, 0, 1}; }, true},
        {"another picture", [&](Annotation& a) { a.imageAsset = blue; }, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Annotation image = m_image;
        row.change(image);
        const RenderScene after = before.updatingAnnotations({m_typed, image});
        ASSERT_EQ(after.annotations.size(), 2u);
        const AnnotationLayer& layer = after.annotations[1];
        EXPECT_EQ(layer.texture == layerOf(before, m_image.id).texture, row.textureKept);
        EXPECT_EQ(layer.appearance, image.appearance());
        EXPECT_EQ(layer.from, image.from);
        EXPECT_EQ(layer.start, image.start);
        EXPECT_EQ(layer.end, image.end);
        EXPECT_EQ(after.annotations[0].texture, layerOf(before, m_typed.id).texture);
        EXPECT_EQ(after.overlays.size(), 2u);
    }

    // A text whose words change is drawn again; without a device a new annotation gets no layer.
    Annotation retyped = m_typed;
    retyped.text = "Typed again";
    EXPECT_NE(before.updatingAnnotations({retyped}).annotations[0].texture, layerOf(before, m_typed.id).texture);
    RenderScene headless = before;
    headless.device = nullptr;
    const Annotation fresh = annotation(AnnotationKind::text, 0, 1);
    EXPECT_EQ(headless.updatingAnnotations({m_typed, fresh}).annotations.size(), 1u);
    EXPECT_EQ(headless.updatingAnnotations({m_typed, fresh}, m_device).annotations.size(), 2u);
}

// The tracks a cut re-times, made apart from the scene, follow the new timing; for the cuts the scene was made
// with they are the scene's own.
TEST_F(RenderSceneTest, CutTracksFollowTheNewTiming)
{
    // Each plan gives its segments new ids: zoom tracks compare by what they show.
    const auto shown = [](const ZoomTrack& zoom) {
        std::vector<ZoomSample> samples;
        for (double t = 0; t <= 6; t += 0.25)
            samples.push_back(zoom.sample(t));
        return samples;
    };
    const RenderScene before = scene();
    EXPECT_EQ(shown(RenderScene::plannedZoom(m_project, m_project.render.zoom)), shown(before.zoomTrack));
    EXPECT_EQ(RenderScene::pointerTrack(m_project, m_project.render.cursor), before.cursorTrack);
    RecordingProject cut = m_project;
    cut.edits.cuts.segments[0].end = 2;
    cut.edits.cuts.segments[0].speed = 2;
    EXPECT_EQ(cut.outputDuration(), 1);
    EXPECT_NE(shown(RenderScene::plannedZoom(cut, cut.render.zoom)), shown(before.zoomTrack));
    EXPECT_NE(RenderScene::pointerTrack(cut, cut.render.cursor), before.cursorTrack);
}
