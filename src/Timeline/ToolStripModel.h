#pragma once

#include "Project/AnnotationKind.h"
#include "Project/BrandingSettings.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrin {

class TimelineModel;

// The rules of the tool strip beside the preview, apart from any widget: which drawing tool is armed for the
// preview, which caption is being typed there, adding a caption at the playhead, and when the brand buttons are
// lit. The strip holds no edit of its own; a caption goes into the edit through the timeline's model.
//
// Main thread only. The timeline's model must outlive this one.
class ToolStripModel : public QObject {
    Q_OBJECT

public:
    // Which brand panel chose a logo: a first logo switches on what that panel shows.
    enum class BrandPanel { logo, watermark };

    explicit ToolStripModel(TimelineModel* timeline, QObject* parent = nullptr);

    std::optional<AnnotationKind> drawingTool() const { return m_drawingTool; }
    void setDrawingTool(std::optional<AnnotationKind> tool);
    std::optional<QUuid> editingCaption() const { return m_editingCaption; }
    void setEditingCaption(std::optional<QUuid> id);

    // Arms a drawing tool, pausing playback and ending any caption being typed; the armed tool again disarms it.
    void arm(AnnotationKind kind);
    // Disarms the drawing tool, pauses playback and adds a white caption "Text" 3 s long from 1 s before the
    // playhead (held inside the preview, at least 0.01 s long), one undo step "Add Caption" that also keeps the
    // annotations sorted by start (a caption after those that start with it). The caption becomes the selection
    // and the one being typed; when the playhead lies outside it, the preview seeks 0.1 s into it. Returns its id.
    QUuid addCaption();

    // The Logo and Watermark buttons are lit while what they show is on and a logo is chosen.
    static bool logoLit(const BrandingSettings& branding);
    static bool watermarkLit(const BrandingSettings& branding);
    // A logo chosen in a brand panel (none when the choice was cancelled, which changes nothing): the path is
    // kept, and a first logo switches on the panel's own logo or watermark.
    static void chooseLogo(BrandingSettings& branding, const std::optional<QString>& path, BrandPanel panel);

signals:
    void drawingToolChanged();
    void editingCaptionChanged();

private:
    TimelineModel* m_timeline;
    std::optional<AnnotationKind> m_drawingTool;
    std::optional<QUuid> m_editingCaption;
};

} // namespace tavrin
