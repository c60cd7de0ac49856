#pragma once

#include "Composition/CutComposition.h"
#include "Project/RecordingProject.h"
#include "Render/AnnotationCanvas.h"
#include "Render/RenderScene.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class Compositor;
class FrameSource;
class PreviewAudio;
class PreviewReader;
class Texture;

// The playback of an edited project in a view: plays the cut composition (picture read on thread
// "tavrin.preview", sound through PreviewAudio, whose sound heard is the master clock; a muted preview or one
// without sound runs on the monotonic clock), and the camera composition in a second, muted reader
// ("tavrin.camview") kept within 0.25 s of the screen. Publishes the playback state the editor observes, seeks,
// scrubs, plays and pauses, follows edits and look changes, and answers the annotation overlay.
//
// Main thread only (the readers and the sound run on their own threads behind it). Change signals are emitted
// only when a value really changed; frameChanged whenever a newly decoded frame can be drawn.
class PreviewController : public QObject, public AnnotationCanvas {
    Q_OBJECT

public:
    // A seek's tolerance while scrubbing: any frame this close to the time shows at once.
    static constexpr double kScrubTolerance = 1.0 / 30;
    // The camera is put back when it is further than this from the screen.
    static constexpr double kCameraDriftLimit = 0.25;
    // Play within this much of the end starts from 0; a shortened project puts the playhead this much before
    // its new end.
    static constexpr double kEndMargin = 0.05;
    static constexpr int kTimeObserverHz = 30;
    static constexpr int kSceneOutputHeight = 1080;

    // Plays `composition` (CutComposition::make of the project) with `audioMix` (CutComposition::audioMix
    // without export settings) and, when given, the camera composition (CutComposition::camera). Reads the
    // project's background picture and builds the scene at 1080 pixels on the compositor's device. Throws
    // FrameSourceError when the composition's picture cannot be opened (the caller then shows no preview).
    PreviewController(const RecordingProject& project, std::shared_ptr<Compositor> compositor,
        CutComposition composition, std::optional<AudioMix> audioMix, std::optional<CutComposition> camera, bool loops,
        bool muted, QObject* parent = nullptr);
    // The same with the scene already built by sceneFor (off the main thread: reading pictures and drawing
    // annotations may take a while).
    PreviewController(const RecordingProject& project, std::shared_ptr<Compositor> compositor, RenderScene scene,
        CutComposition composition, std::optional<AudioMix> audioMix, std::optional<CutComposition> camera, bool loops,
        bool muted, QObject* parent = nullptr);
    // The readers' sources, opened apart from the controller (any thread: opening a long recording takes a
    // while). openSources throws FrameSourceError when the composition's picture cannot be opened (and
    // std::invalid_argument without a compositor); a camera that cannot be opened is left out (logged).
    struct Sources {
        std::shared_ptr<FrameSource> screen;
        std::shared_ptr<FrameSource> camera; // none without a camera
    };
    static Sources openSources(const CutComposition& composition, std::optional<CutComposition> camera,
        const std::shared_ptr<Compositor>& compositor);
    // The same with the scene built by sceneFor and the sources by openSources, both off the main thread.
    PreviewController(const RecordingProject& project, std::shared_ptr<Compositor> compositor, RenderScene scene,
        CutComposition composition, Sources sources, std::optional<AudioMix> audioMix, bool loops, bool muted,
        QObject* parent = nullptr);
    // The scene a preview of the project shows: its background picture read, at kSceneOutputHeight on the
    // compositor's device (none: a scene without layers). Any thread.
    static RenderScene sceneFor(const RecordingProject& project, const std::shared_ptr<Compositor>& compositor);
    ~PreviewController() override;

    // AnnotationCanvas, and the observed playback state.
    double currentTime() const override { return m_currentTime; }
    double duration() const override { return m_duration; }
    bool isPlaying() const override { return m_isPlaying; }
    // Pauses; or plays, from 0 when within kEndMargin of the end.
    void togglePlayback() override;
    // Exact seek to the time clamped to [0, duration].
    void seek(double time) override;
    SubtitleStyle subtitleStyle() const override { return m_scene.settings.subtitles; }
    std::optional<QRectF> captionUnitRect(const QUuid& id) const override;
    QPointF outputUnit(QPointF contentUnit, double time) const override;
    QPointF contentUnit(QPointF outputUnit, double time) const override;
    bool placesCaptionsFreely() const override { return false; }
    double annotationSizeScale() const override { return 1; }
    double captionWrapFraction() const override { return 0.82; }
    void beginInteraction() override {}
    void endInteraction() override {}

    // A seek while dragging the playhead: as seek(), but the screen shows any frame within kScrubTolerance at
    // once, and a far scrub the key frame before the time first, then the frame (the camera still seeks exactly).
    void scrub(double time);
    bool isScrubbing() const { return m_isScrubbing; }
    // Moves the playhead to the time without seeking: for an edit that retimes the output, whose reload
    // (reloadEdits) then plays from there.
    void placePlayhead(double time) { setCurrentTime(time); }
    // While scrubbing, the playhead moves only by seek and scrub, not by playback.
    void setScrubbing(bool scrubbing);
    bool loops() const { return m_loops; }
    // Made without sound: nothing is heard whatever the project's audio holds.
    bool isMuted() const { return m_muted; }

    // New render settings: the scene follows them; when the background changed its picture is read again and
    // becomes the background texture (none for backgrounds without a picture), else the texture stays.
    void apply(const RenderSettings& settings, const RecordingProject& project);
    // After an edit of the cut list: builds the new compositions and the scene's re-timed zoom and pointer
    // tracks on the pool and, back on the main thread, plays them from min(max(duration - kEndMargin, 0), the
    // playhead), playing again if it was. The readers go on with the files and decoders they have open (a new
    // source is opened only for a picture that now begins with another file), and tracks made for a cut list
    // that plays the same things at the same times (a split) are kept. Until then the view draws the last
    // frame and scene it had. The
    // annotation layers stay as the holder set them (an edit that moves annotations changes their list, which
    // the holder hands to setScene). A composition that cannot be built leaves everything as it was (logged); a
    // camera that cannot be built stays as it was. When reloads overlap, only the newest is installed. The
    // future ends when it was installed or dropped.
    QFuture<void> reloadEdits(const RecordingProject& project);
    // After a change of the removed zooms: the zoom is planned again on the pool and, back on the main thread,
    // replaces the scene's zoom track; meanwhile the view draws with the old one. Of zoom plans in flight (these,
    // reloads, a look whose zoom settings changed) only the newest started reaches the scene: an older one is
    // dropped when it ends. The future ends when the plan was installed or dropped.
    QFuture<void> replanZoom(const RecordingProject& project);
    // After a change of only the audio state: the volumes are worked out again on the pool and heard from then on.
    QFuture<void> applyAudioMix(const RecordingProject& project);

    const RenderScene& scene() const { return m_scene; }
    // The editor's own scene updates (a new annotation list); emits sceneChanged. The zoom and pointer tracks
    // stay the controller's (reloads, re-plans and looks make them): those of `scene` are not taken.
    void setScene(RenderScene scene);
    // Lays the scene out for a view's pixel size (no signal: the view asking draws at once).
    void relayOut(QSizeF outputSize);

    // The screen's newest decoded frame and the output time to draw it at; absent before the first frame.
    struct VideoFrame {
        std::shared_ptr<Texture> texture;
        double time = 0;
        std::uint64_t serial = 0;
    };
    std::optional<VideoFrame> videoFrame() const;
    // A view drew the frame with this serial (VideoFrame::serial); the screen's reader goes on with what it
    // waited for (PreviewReader::drawn).
    void frameDrawn(std::uint64_t serial);
    // The camera's newest frame; nullptr without camera or where it shows nothing.
    std::shared_ptr<Texture> cameraTexture() const;
    const std::shared_ptr<Compositor>& compositor() const { return m_compositor; }

    // What a scene asks of the screen's pictures (PreviewReader::setPictureNeed): the plate, enlarged by the
    // zoom at each time when the look zooms. `zoom` is the scene's zoom track, shared with the reader's thread.
    static std::function<QSizeF(double)> pictureNeed(const RenderScene& scene, std::shared_ptr<const ZoomTrack> zoom);

    // Where the readers stand: for the playback's own checks (drift, end) and for tests.
    PreviewReader& screenReader() const { return *m_screen; }
    PreviewReader* cameraReader() const { return m_camera.get(); }
    double cameraOffset() const { return m_cameraOffset; }
    // Whether the sound heard drives the clock (not muted, with sound, and the output plays).
    bool playsSound() const;

signals:
    void isPlayingChanged(bool playing);
    void currentTimeChanged(double time);
    void durationChanged(double duration);
    void isScrubbingChanged(bool scrubbing);
    void frameChanged();
    void sceneChanged();

private:
    void setPlaying(bool playing);
    void setCurrentTime(double time);
    void setDuration(double duration);
    void seekPlayers(double time, double tolerance, bool nearFirst = false);
    void startPlayers();
    void pausePlayers();
    void tick();
    void correctCameraDrift(double screenTime);
    void makeAudio(const CutComposition& composition, std::optional<AudioMix> mix);
    void noteNewFrame();
    double screenTime() const;
    // Tells the screen's reader how large the scene draws the recording (PreviewReader::setPictureNeed); the
    // scene's zoom track is copied for the reader's thread again only with `zoomChanged` (or when none was).
    void sendPictureNeed(bool zoomChanged);

    std::shared_ptr<Compositor> m_compositor;
    CutComposition m_composition;
    bool m_loops = false;
    bool m_muted = false;
    double m_cameraOffset = 0;

    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isScrubbing = false;
    RenderScene m_scene;
    // The zoom track the screen's reader reckons the picture's size with: a copy of the scene's, shared with it.
    std::shared_ptr<const ZoomTrack> m_needZoom;
    bool m_needZoomStale = false; // the scene's zoom track was replaced since m_needZoom was copied

    std::unique_ptr<PreviewAudio> m_audio; // absent when muted
    std::unique_ptr<PreviewReader> m_screen;
    std::unique_ptr<PreviewReader> m_camera;
    QTimer m_timeObserver;
    std::uint64_t m_reloadGeneration = 0;
    std::uint64_t m_mixGeneration = 0;
    // Every zoom plan started (a reload's, a re-plan's, a look's) takes the next number; one ending reaches the
    // scene only while no newer one was started.
    std::uint64_t m_zoomPlan = 0;
    // The project the scene's zoom and pointer tracks were made for (by the constructor or a reload); none once a
    // look or a zoom plan made them otherwise. The next reload reads it on the pool; replaced, never changed.
    std::shared_ptr<const RecordingProject> m_tracksMadeFor;
    // Set by the readers' threads; one notice at a time goes to the main thread.
    std::shared_ptr<std::atomic<bool>> m_frameNoticePending = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tavrin
