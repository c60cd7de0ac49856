#pragma once

#include "Render/AnnotationCanvas.h"
#include "Render/CanvasRenderScene.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/CanvasSceneBuilder.h"
#include "Screenshots/ScreenshotCanvas.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <set>

namespace tavrin {

class Compositor;

// The live state of the screenshot canvas on the editor's stage: a copy of the open canvas, its canvas rectangle,
// where that rectangle sits on the stage, the scene the preview draws, and the mappings between canvas pixels,
// stage points (top-left origin) and the stage's unit coordinates that the overlays work in. It is the surface the
// annotation overlay works on.
//
// The stage placement is fitted to the stage, except while an interaction holds it (a named key: "drag" for the
// annotation overlay, "image" for moving or resizing a picture, "crop" while the crop tool is on): the scale and the
// stage point of the canvas rectangle's origin at the first hold are kept, so content under the pointer does not
// move while the canvas grows or shrinks around it. When the last key goes the placement is the fitted one at once;
// easing the drawn frame there is the view's.
//
// Main thread. Every setter signals only a real change. Nothing here waits for the GPU: the builder queues its
// uploads ahead of the draws.
class CanvasController : public QObject, public AnnotationCanvas {
    Q_OBJECT

public:
    // The stage placement frozen by an interaction: points per canvas pixel, and the canvas point that stays on
    // the stage point.
    struct Lock {
        double scale = 1;
        QPointF canvasOrigin;
        QPointF stageOrigin;

        bool operator==(const Lock& other) const;
    };

    // The controller of a canvas whose pictures are in assetDirectory, drawn by the compositor (none where no GPU
    // works: then no scene is ever built). Builds nothing yet.
    CanvasController(ScreenshotCanvas canvas, const QString& assetDirectory, std::shared_ptr<Compositor> compositor,
        QObject* parent = nullptr);
    ~CanvasController() override;

    const std::shared_ptr<Compositor>& compositor() const { return m_compositor; }

    // The canvas shown. Setting it does not rebuild: the editor calls rebuild() after each new canvas.
    const ScreenshotCanvas& canvas() const { return m_canvas; }
    void setCanvas(const ScreenshotCanvas& canvas);
    // What CanvasLayout::canvasRect gives for the canvas and the picture being cropped, as of the last rebuild.
    const QRectF& canvasRect() const { return m_canvasRect; }

    // The stage area's size in points, written by the editor; empty until then.
    QSizeF stageSize() const { return m_stageSize; }
    void setStageSize(QSizeF size);

    const std::optional<Lock>& lock() const { return m_lock; }
    // Begin and end a named interaction; a key held twice is one hold, releasing one not held does nothing.
    void hold(const QString& key);
    void release(const QString& key);

    // The caption typed in place, left out of the scene; the picture being cropped, measured and drawn whole.
    // Each rebuilds when it really changes.
    const std::optional<QUuid>& editingCaption() const { return m_editingCaption; }
    void setEditingCaption(const std::optional<QUuid>& id);
    const std::optional<QUuid>& uncroppedImage() const { return m_uncroppedImage; }
    void setUncroppedImage(const std::optional<QUuid>& id);

    // Recomputes the canvas rectangle and, once the drawable's size is known, the layout and the scene.
    void rebuild();
    // Switches to another canvas: the builder forgets the old pictures, the interactions end without easing, the
    // caption and crop ids go, then the canvas is set and rebuilt.
    void load(const ScreenshotCanvas& canvas, const QString& assetDirectory);
    // The stage is put away (its window closed and kept for the next show): the interactions end, the caption and
    // crop ids go, the scene and every texture made for it (pictures, background, logo) are let go, and nothing is
    // built again until load(). The canvas and the sizes stay.
    void unload();
    bool isUnloaded() const { return m_unloaded; }

    // The drawable's pixel size, reported by the view; a new size with both sides above 1 rebuilds.
    QSize outputSize() const { return m_outputSize; }
    void setOutputSize(QSize size);
    // The last scene and the layout it was built with; nothing until a drawable size is known.
    const std::optional<CanvasRenderScene>& scene() const { return m_scene; }
    const std::optional<CanvasLayout>& layout() const { return m_layout; }
    // The textures of the pictures drawn so far (CanvasSceneBuilder::pictureTextures) when they come from
    // assetDirectory; nothing otherwise.
    QHash<QString, std::shared_ptr<Texture>> pictureTextures(const QString& assetDirectory) const;

    // The canvas rectangle fitted into the stage inset by kStageInset points on every side (empty when nothing is
    // left), and where it is drawn: the fitted frame, or the locked placement.
    QRectF fittedFrame() const;
    QRectF displayFrame() const;
    QPointF stagePoint(QPointF canvasPoint) const;
    QPointF canvasPoint(QPointF stagePoint) const;
    // A canvas rectangle in fractions of the stage.
    QRectF unitRect(const QRectF& canvasRect) const;

    // The annotation overlay's surface: a still picture at 1 s of 2, the stage as output units, the canvas's
    // annotation space as content units, captions placed freely.
    double currentTime() const override { return 1; }
    double duration() const override { return 2; }
    bool isPlaying() const override { return false; }
    void togglePlayback() override { }
    void seek(double) override { }
    SubtitleStyle subtitleStyle() const override { return m_canvas.render.subtitles; }
    std::optional<QRectF> captionUnitRect(const QUuid& id) const override;
    QPointF outputUnit(QPointF contentUnit, double time) const override;
    QPointF contentUnit(QPointF outputUnit, double time) const override;
    bool placesCaptionsFreely() const override { return true; }
    double annotationSizeScale() const override;
    double captionWrapFraction() const override;
    void beginInteraction() override { hold(QStringLiteral("drag")); }
    void endInteraction() override { release(QStringLiteral("drag")); }

    static constexpr double kStageInset = 28;

signals:
    // load() begins: the placement that follows is the new canvas's own, reached without easing.
    void aboutToLoad();
    void canvasChanged();
    void canvasRectChanged();
    void stageSizeChanged();
    void lockChanged();
    void editingCaptionChanged();
    void uncroppedImageChanged();
    // A new scene was built: the view draws it.
    void sceneChanged();
    // unload() let the scene go: the view forgets what it drew.
    void unloaded();

private:
    double stageScale() const;
    // Every hold lets go without easing, and the caption and crop ids go.
    void endInteractions();

    std::shared_ptr<Compositor> m_compositor;
    ScreenshotCanvas m_canvas;
    QRectF m_canvasRect;
    QSizeF m_stageSize;
    std::optional<Lock> m_lock;
    std::set<QString> m_holds;
    std::optional<QUuid> m_editingCaption;
    std::optional<QUuid> m_uncroppedImage;
    std::unique_ptr<CanvasSceneBuilder> m_builder; // none without a compositor
    std::optional<CanvasRenderScene> m_scene;
    std::optional<CanvasLayout> m_layout;
    QSize m_outputSize;
    bool m_unloaded = false;
};

} // namespace tavrin
