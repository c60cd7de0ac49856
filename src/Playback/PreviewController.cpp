#include "Playback/PreviewController.h"

#include "Composition/FrameSource.h"
#include "Composition/VideoDecoderAhead.h"
#include "Playback/PreviewAudio.h"
#include "Playback/PreviewReader.h"
#include "Render/BackgroundImageResolver.h"
#include "Render/Compositor.h"
#include "Support/Continuation.h"
#include "Support/Log.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavrin {
namespace {

std::shared_ptr<Texture> backgroundTexture(const BackgroundStyle& style, GpuDevice& device)
{
    const QImage image = BackgroundImageResolver::image(style);
    return image.isNull() ? nullptr : Compositor::makeTexture(image, device, false);
}

QPointF dividedBy(QPointF point, QSizeF size)
{
    return { point.x() / std::max(size.width(), 1.0), point.y() / std::max(size.height(), 1.0) };
}

// Sets a field; true when its value really changed.
template <class T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// What a reload builds off the main thread; absent parts could not be built. The tracks are made for the look
// the project had when the reload started.
struct PreparedEdit {
    CutComposition composition;
    // Null when the screen's source reads the new composition with the files it has open (recompose).
    std::shared_ptr<FrameSource> screen;
    std::optional<AudioMix> mix;
    std::optional<CutComposition> camera;
    // The scene's zoom and pointer tracks serve the edit as they are (nothing below is made).
    bool keepsTracks = false;
    ZoomTrack zoom;
    CursorTrack cursor;
};

// Whether tracks made for `before` are those of `after`: the same pointer, capture, zoom and pointer looks and
// removed zooms, and a cut list that plays the same things at the same times (a split).
bool sameTracks(const RecordingProject& before, const RecordingProject& after)
{
    return before.render.zoom == after.render.zoom && before.render.cursor == after.render.cursor
        && before.edits.removedZooms == after.edits.removedZooms && before.edits.cuts.playsAs(after.edits.cuts)
        && before.metadata.toJson() == after.metadata.toJson() && before.timeline == after.timeline;
}

} // namespace

RenderScene PreviewController::sceneFor(const RecordingProject& project, const std::shared_ptr<Compositor>& compositor)
{
    return RenderScene::make(project, kSceneOutputHeight, BackgroundImageResolver::image(project.render.background),
        compositor ? compositor->sharedDevice() : nullptr);
}

PreviewController::PreviewController(const RecordingProject& project, std::shared_ptr<Compositor> compositor,
    CutComposition composition, std::optional<AudioMix> audioMix, std::optional<CutComposition> camera, bool loops,
    bool muted, QObject* parent)
    : PreviewController(project, compositor, sceneFor(project, compositor), std::move(composition),
        std::move(audioMix), std::move(camera), loops, muted, parent)
{
}

PreviewController::PreviewController(const RecordingProject& project, std::shared_ptr<Compositor> compositor,
    RenderScene scene, CutComposition composition, std::optional<AudioMix> audioMix,
    std::optional<CutComposition> camera, bool loops, bool muted, QObject* parent)
    : PreviewController(project, compositor, std::move(scene), composition,
        openSources(composition, std::move(camera), compositor), std::move(audioMix), loops, muted, parent)
{
}

PreviewController::Sources PreviewController::openSources(const CutComposition& composition,
    std::optional<CutComposition> camera, const std::shared_ptr<Compositor>& compositor)
{
    if (!compositor)
        throw std::invalid_argument("PreviewController needs a compositor");
    const std::shared_ptr<GpuDevice>& device = compositor->sharedDevice();
    Sources sources;
    // The screen's movie may have been opened ahead, while the application started.
    std::unique_ptr<VideoDecoder> opened
        = composition.video.empty() ? nullptr : VideoDecoderAhead::take(composition.video.front().file);
    sources.screen = std::make_shared<FrameSource>(composition, device, std::move(opened));
    if (camera) {
        try {
            sources.camera = std::make_shared<FrameSource>(std::move(*camera), device);
        } catch (const Error& error) {
            qCWarning(log::editor) << "the preview shows no camera:" << error.message() << error.detail();
        }
    }
    return sources;
}

PreviewController::PreviewController(const RecordingProject& project, std::shared_ptr<Compositor> compositor,
    RenderScene scene, CutComposition composition, Sources sources, std::optional<AudioMix> audioMix, bool loops,
    bool muted, QObject* parent)
    : QObject(parent)
    , m_compositor(std::move(compositor))
    , m_composition(std::move(composition))
    , m_loops(loops)
    , m_muted(muted)
    , m_scene(std::move(scene))
{
    if (!m_compositor || !sources.screen)
        throw std::invalid_argument("PreviewController needs a compositor and the screen's source");
    m_duration = project.outputDuration();
    m_tracksMadeFor = std::make_shared<const RecordingProject>(project);

    const auto notice = [this] { noteNewFrame(); };
    m_screen = std::make_unique<PreviewReader>(std::move(sources.screen), "tavrin.preview", notice);
    if (sources.camera)
        m_camera = std::make_unique<PreviewReader>(std::move(sources.camera), "tavrin.camview", notice);
    sendPictureNeed(true);
    // A new zoom track is copied for the reader only where one was installed: an annotation edit changes the
    // scene often and never its zoom, which over an hour is megabytes.
    connect(this, &PreviewController::sceneChanged, this,
        [this] { sendPictureNeed(std::exchange(m_needZoomStale, false)); });
    if (!m_muted)
        makeAudio(m_composition, std::move(audioMix));
    // The first frame shows as soon as it is decoded: the exact seek after it reads ahead for the frame that
    // follows, which on frame threads takes a dozen frames' decoding. At 0 both give the same frame.
    seekPlayers(0, 0, true);

    m_timeObserver.setInterval(1000 / kTimeObserverHz);
    m_timeObserver.setTimerType(Qt::PreciseTimer);
    connect(&m_timeObserver, &QTimer::timeout, this, &PreviewController::tick);
}

PreviewController::~PreviewController()
{
    // The readers call back into this object from their threads until they are joined.
    m_screen->clock().setMaster({});
    m_camera.reset();
    m_screen.reset();
    m_audio.reset();
}

void PreviewController::noteNewFrame()
{
    if (m_frameNoticePending->exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_frameNoticePending->store(false);
            emit frameChanged();
        },
        Qt::QueuedConnection);
}

void PreviewController::makeAudio(const CutComposition& composition, std::optional<AudioMix> mix)
{
    // The reader's clock may be asking the old sound for the time until the master is taken away.
    m_screen->clock().setMaster({});
    m_audio = std::make_unique<PreviewAudio>(composition, std::move(mix));
    if (m_audio->hasSound())
        m_screen->clock().setMaster([audio = m_audio.get()] { return audio->time(); });
}

bool PreviewController::playsSound() const
{
    return m_audio && m_audio->hasSound();
}

double PreviewController::screenTime() const
{
    return std::clamp(m_screen->time(), 0.0, m_duration);
}

void PreviewController::setPlaying(bool playing)
{
    if (playing)
        m_timeObserver.start();
    else
        m_timeObserver.stop();
    if (assign(m_isPlaying, playing))
        emit isPlayingChanged(playing);
}

void PreviewController::setCurrentTime(double time)
{
    if (assign(m_currentTime, time))
        emit currentTimeChanged(time);
}

void PreviewController::setDuration(double duration)
{
    if (assign(m_duration, duration))
        emit durationChanged(duration);
}

void PreviewController::setScrubbing(bool scrubbing)
{
    if (assign(m_isScrubbing, scrubbing))
        emit isScrubbingChanged(scrubbing);
}

void PreviewController::seekPlayers(double time, double tolerance, bool nearFirst)
{
    // The sound first: the picture's clock asks it for the time as soon as the reader moves.
    if (m_isPlaying && playsSound())
        m_audio->start(time);
    m_screen->seek(time, tolerance, nearFirst);
    if (m_camera)
        m_camera->seek(std::max(time - m_cameraOffset, 0.0));
}

void PreviewController::seek(double time)
{
    setCurrentTime(std::clamp(std::isnan(time) ? 0.0 : time, 0.0, m_duration));
    seekPlayers(m_currentTime, 0);
}

void PreviewController::scrub(double time)
{
    setCurrentTime(std::clamp(std::isnan(time) ? 0.0 : time, 0.0, m_duration));
    seekPlayers(m_currentTime, kScrubTolerance, true);
}

void PreviewController::startPlayers()
{
    if (m_camera)
        m_camera->seek(std::max(m_currentTime - m_cameraOffset, 0.0));
    if (playsSound())
        m_audio->start(m_screen->time());
    m_screen->play();
    if (m_camera)
        m_camera->play();
}

void PreviewController::pausePlayers()
{
    // The picture stops where the sound is, before the sound stops answering.
    m_screen->pause();
    if (m_audio)
        m_audio->stop();
    if (m_camera)
        m_camera->pause();
    if (m_isPlaying && !m_isScrubbing)
        setCurrentTime(screenTime());
}

void PreviewController::togglePlayback()
{
    if (m_isPlaying) {
        pausePlayers();
        setPlaying(false);
        return;
    }
    if (m_currentTime >= m_duration - kEndMargin)
        seek(0);
    startPlayers();
    setPlaying(true);
}

void PreviewController::tick()
{
    if (!m_isPlaying)
        return;
    const double time = m_screen->time();
    const bool ended = time >= m_duration || (playsSound() && m_audio->finished());
    if (!m_isScrubbing)
        setCurrentTime(std::clamp(time, 0.0, m_duration));
    correctCameraDrift(time);
    if (!ended)
        return;
    if (m_loops) {
        setCurrentTime(0);
        seekPlayers(0, 0); // both players run on from 0
        return;
    }
    pausePlayers();
    if (!m_isScrubbing)
        setCurrentTime(m_duration);
    setPlaying(false);
    // The clock may pass the end before the reader has read the last frames (a busy machine): the picture is
    // brought to the end too, so it shows the frame at the playhead.
    if (!m_isScrubbing)
        seekPlayers(m_duration, 0);
}

void PreviewController::correctCameraDrift(double screenTime)
{
    if (!m_camera || !m_isPlaying)
        return;
    const double target = std::max(screenTime - m_cameraOffset, 0.0);
    if (std::abs(m_camera->time() - target) > kCameraDriftLimit)
        m_camera->seek(target);
}

void PreviewController::apply(const RenderSettings& settings, const RecordingProject& project)
{
    const bool backgroundChanged = !(settings.background == m_scene.settings.background);
    // The scene plans the zoom for the new settings now: plans still in flight were made for the old ones.
    if (!(settings.zoom == m_scene.settings.zoom)) {
        ++m_zoomPlan;
        m_needZoomStale = true;
    }
    // New zoom or pointer looks give the scene tracks made otherwise than a reload makes them.
    if (!(settings.zoom == m_scene.settings.zoom) || !(settings.cursor == m_scene.settings.cursor))
        m_tracksMadeFor.reset();
    m_scene = m_scene.updating(settings, project);
    if (backgroundChanged)
        m_scene.backgroundTexture = backgroundTexture(settings.background, m_compositor->device());
    emit sceneChanged();
}

QFuture<void> PreviewController::reloadEdits(const RecordingProject& project)
{
    const std::uint64_t generation = ++m_reloadGeneration;
    const std::uint64_t zoomPlan = ++m_zoomPlan;
    const bool withCamera = m_camera != nullptr;
    // One copy of the project, owned by the reload: the pool reads it, the main thread then only its duration
    // and, when the pointer's look changed meanwhile, its pointer timeline.
    const auto snapshot = std::make_shared<const RecordingProject>(project);
    // The pool reads what the reader's source and the tracks were made for: values nobody changes.
    QFuture<std::shared_ptr<PreparedEdit>> prepared = QtConcurrent::run(
        [snapshot, device = m_compositor->sharedDevice(), withCamera, playing = m_composition, made = m_tracksMadeFor] {
            const RecordingProject& project = *snapshot;
            auto edit = std::make_shared<PreparedEdit>();
            try {
                edit->composition = CutComposition::makeNow(project);
                // An edit of the cuts leaves the files as they are: the reader goes on with the decoder it has
                // open, unless the picture now begins with another file.
                if (!FrameSource::canRecompose(playing, edit->composition))
                    edit->screen = std::make_shared<FrameSource>(edit->composition, device);
            } catch (const Error& error) {
                qCWarning(log::editor) << "the preview keeps the edit it shows:" << error.message()
                                       << error.detail();
                return std::shared_ptr<PreparedEdit>();
            }
            try {
                edit->mix = CutComposition::audioMix(project, edit->composition, nullptr);
            } catch (const Error& error) {
                qCWarning(log::editor) << "the preview plays without audio mix:" << error.message();
            }
            try {
                if (withCamera)
                    edit->camera = CutComposition::cameraNow(project);
            } catch (const Error& error) {
                qCWarning(log::editor) << "the preview keeps its camera:" << error.message() << error.detail();
            }
            // Planning the zoom and resampling the pointer over a long recording take a while: an edit that
            // plays the same things at the same times keeps the tracks the scene has.
            edit->keepsTracks = made && sameTracks(*made, project);
            if (!edit->keepsTracks) {
                edit->zoom = RenderScene::plannedZoom(project, project.render.zoom);
                edit->cursor = RenderScene::pointerTrack(project, project.render.cursor);
            }
            return edit;
        });
    return continueWith(prepared, this, [this, generation, zoomPlan, snapshot](std::shared_ptr<PreparedEdit> edit) {
        if (generation != m_reloadGeneration || !edit)
            return; // a newer reload is on its way, or nothing could be built
        const double playhead = m_currentTime;
        const bool wasPlaying = m_isPlaying;
        pausePlayers();
        setPlaying(false);
        m_composition = edit->composition;
        if (edit->screen)
            m_screen->replaceSource(std::move(edit->screen));
        else
            m_screen->recompose(m_composition);
        if (!m_muted)
            makeAudio(m_composition, std::move(edit->mix));
        setDuration(snapshot->outputDuration());
        if (edit->camera && m_camera)
            m_camera->recompose(std::move(*edit->camera));
        // The scene takes the new tracks in place; its layers, look and textures stay. Kept tracks stay too: a
        // look or zoom plan that changed them since the reload started made them for a newer project.
        if (!edit->keepsTracks) {
            const bool newestZoom = zoomPlan == m_zoomPlan;
            const bool cursorLook = snapshot->render.cursor == m_scene.settings.cursor;
            if (newestZoom) {
                m_scene.zoomTrack = std::move(edit->zoom);
                m_needZoomStale = true;
            }
            m_scene.cursorTrack = cursorLook ? std::move(edit->cursor)
                                             : RenderScene::pointerTrack(*snapshot, m_scene.settings.cursor);
            m_tracksMadeFor = newestZoom && cursorLook ? snapshot : nullptr;
        }
        m_scene.duration = snapshot->outputDuration();
        emit sceneChanged();
        seek(std::min(std::max(m_duration - kEndMargin, 0.0), playhead));
        // Playback resumes from the kept playhead; play's rule for the end would move a playhead kept just
        // before a new end back to 0.
        if (wasPlaying && !m_isPlaying) {
            startPlayers();
            setPlaying(true);
        }
    });
}

QFuture<void> PreviewController::replanZoom(const RecordingProject& project)
{
    const std::uint64_t zoomPlan = ++m_zoomPlan;
    m_tracksMadeFor.reset();
    // Planned on the pool; the plan lands from the event loop, never inside this call.
    QFuture<void> applied
        = continueLater(QtConcurrent::run([snapshot = std::make_shared<const RecordingProject>(project)] {
              return RenderScene::plannedZoom(*snapshot, snapshot->render.zoom);
          }),
            this, [this, zoomPlan](ZoomTrack zoom) {
                if (zoomPlan != m_zoomPlan)
                    return;
                m_scene.zoomTrack = std::move(zoom);
                m_needZoomStale = true;
                emit sceneChanged();
            });
    return applied;
}

QFuture<void> PreviewController::applyAudioMix(const RecordingProject& project)
{
    const std::uint64_t generation = ++m_mixGeneration;
    const std::uint64_t reload = m_reloadGeneration;
    QFuture<std::optional<AudioMix>> mix = QtConcurrent::run([project, composition = m_composition] {
        try {
            return CutComposition::audioMix(project, composition, nullptr);
        } catch (const Error& error) {
            qCWarning(log::editor) << "the preview plays without audio mix:" << error.message();
            return std::optional<AudioMix>();
        }
    });
    return continueWith(mix, this, [this, generation, reload](std::optional<AudioMix> volumes) {
        // A newer mix, or a reload that made its own, wins.
        if (generation != m_mixGeneration || reload != m_reloadGeneration || !m_audio)
            return;
        m_audio->setMix(std::move(volumes));
        if (m_isPlaying && playsSound())
            m_audio->start(m_screen->time());
    });
}

void PreviewController::setScene(RenderScene scene)
{
    scene.zoomTrack = std::move(m_scene.zoomTrack);
    scene.cursorTrack = std::move(m_scene.cursorTrack);
    m_scene = std::move(scene);
    emit sceneChanged();
}

void PreviewController::relayOut(QSizeF outputSize)
{
    if (outputSize.width() > 1 && outputSize.height() > 1) {
        m_scene = m_scene.relaidOut(outputSize);
        sendPictureNeed(false);
    }
}

std::function<QSizeF(double)> PreviewController::pictureNeed(
    const RenderScene& scene, std::shared_ptr<const ZoomTrack> zoom)
{
    const QSizeF plate = scene.layout.plateRect.size();
    if (!scene.settings.zoom.enabled || !zoom)
        return [plate](double) { return plate; };
    // The whole picture is drawn the zoom's scale larger than the plate (a zoom never shrinks it).
    return [plate, zoom = std::move(zoom)](double time) { return plate * std::max(zoom->sample(time).scale, 1.0); };
}

void PreviewController::sendPictureNeed(bool zoomChanged)
{
    if (!m_scene.settings.zoom.enabled)
        m_needZoom.reset();
    else if (zoomChanged || !m_needZoom)
        m_needZoom = std::make_shared<const ZoomTrack>(m_scene.zoomTrack);
    m_screen->setPictureNeed(pictureNeed(m_scene, m_needZoom));
}

std::optional<PreviewController::VideoFrame> PreviewController::videoFrame() const
{
    const std::optional<PreviewReader::Shown> shown = m_screen->shown();
    if (!shown || !shown->texture)
        return std::nullopt;
    return VideoFrame { shown->texture, m_isPlaying ? screenTime() : m_currentTime, shown->serial };
}

void PreviewController::frameDrawn(std::uint64_t serial)
{
    m_screen->drawn(serial);
}

std::shared_ptr<Texture> PreviewController::cameraTexture() const
{
    if (!m_camera)
        return nullptr;
    const std::optional<PreviewReader::Shown> shown = m_camera->shown();
    return shown ? shown->texture : nullptr;
}

std::optional<QRectF> PreviewController::captionUnitRect(const QUuid& id) const
{
    for (const AnnotationLayer& layer : m_scene.annotations) {
        if (layer.id == id && layer.kind == AnnotationKind::text)
            return layer.unitRect;
    }
    return std::nullopt;
}

namespace {

ZoomSample zoomAt(const RenderScene& scene, double time)
{
    if (scene.settings.zoom.enabled)
        return scene.zoomTrack.sample(time);
    ZoomSample wide;
    wide.center = QPointF(scene.captureSize.width() / 2, scene.captureSize.height() / 2);
    return wide;
}

} // namespace

QPointF PreviewController::outputUnit(QPointF contentUnit, double time) const
{
    const QSizeF capture = m_scene.captureSize;
    const QPointF output = m_scene.layout.outputPoint(
        QPointF(contentUnit.x() * capture.width(), contentUnit.y() * capture.height()), capture, zoomAt(m_scene, time));
    return dividedBy(output, m_scene.layout.outputSize);
}

QPointF PreviewController::contentUnit(QPointF outputUnit, double time) const
{
    const QSizeF output = m_scene.layout.outputSize;
    const QPointF capture = m_scene.layout.capturePoint(
        QPointF(outputUnit.x() * output.width(), outputUnit.y() * output.height()), m_scene.captureSize,
        zoomAt(m_scene, time));
    return dividedBy(capture, m_scene.captureSize);
}

} // namespace tavrin
