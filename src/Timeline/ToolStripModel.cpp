/*
 * Keeps two optional states, the armed tool and the caption being typed, and signals only when one
 * really changes. The setters don't touch each other's state; arm and addCaption make the two
 * exclusive by clearing one before setting the other, so listeners never see both through them.
 * The brand functions are static and work on the settings passed in.
 */
#include "Timeline/ToolStripModel.h"

#include "Project/Annotation.h"
#include "Timeline/TimelineModel.h"

#include <algorithm>

namespace tavrin {

ToolStripModel::ToolStripModel(TimelineModel* timeline, QObject* parent)
    : QObject(parent)
    , m_timeline(timeline)
{
}

void ToolStripModel::setDrawingTool(std::optional<AnnotationKind> tool)
{
    if (tool == m_drawingTool)
        return;
    m_drawingTool = tool;
    emit drawingToolChanged();
}

void ToolStripModel::setEditingCaption(std::optional<QUuid> id)
{
    if (id == m_editingCaption)
        return;
    m_editingCaption = id;
    emit editingCaptionChanged();
}

void ToolStripModel::arm(AnnotationKind kind)
{
    if (m_drawingTool == kind) {
        setDrawingTool(std::nullopt);
        return;
    }
    // togglePlayback would start a paused preview, hence the check.
    if (m_timeline->isPlaying())
        m_timeline->togglePlayback();
    setEditingCaption(std::nullopt);
    setDrawingTool(kind);
}

QUuid ToolStripModel::addCaption()
{
    setDrawingTool(std::nullopt);
    if (m_timeline->isPlaying())
        m_timeline->togglePlayback();
    // Keeps the duration passed to placed above zero, even with an empty preview.
    const double duration = std::max(m_timeline->previewDuration(), 0.01);
    const Annotation caption = Annotation::placed(AnnotationKind::text, m_timeline->currentTime(), duration);
    m_timeline->addCaption(caption);
    m_timeline->setSelection(TimelineSelection::annotation(caption.id));
    const double time = m_timeline->currentTime();
    // The end is exclusive: a playhead exactly at the caption's end counts as outside and seeks.
    if (time < caption.start || time >= caption.end)
        m_timeline->seek(caption.start + 0.1);
    setEditingCaption(caption.id);
    return caption.id;
}

bool ToolStripModel::logoLit(const BrandingSettings& branding)
{
    return branding.logo.enabled && branding.logoPath.has_value();
}

bool ToolStripModel::watermarkLit(const BrandingSettings& branding)
{
    return branding.watermark.enabled && branding.logoPath.has_value();
}

void ToolStripModel::chooseLogo(BrandingSettings& branding, const std::optional<QString>& path, BrandPanel panel)
{
    if (!path)
        return;
    // Must be read before the path is stored, or no logo would count as the first. Replacing a
    // logo leaves both switches as the user set them.
    const bool first = !branding.logoPath.has_value();
    branding.logoPath = *path;
    if (first)
        (panel == BrandPanel::logo ? branding.logo.enabled : branding.watermark.enabled) = true;
}

} // namespace tavrin
