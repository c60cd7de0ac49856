/*
 * Puts a pattern picker and three sliders into the branding panel and ties each to one field of
 * the watermark settings. A change in a control goes out through write, and showControls brings
 * the stored settings back into the controls.
 */
#include "LookPanels/WatermarkPanel.h"

#include "LookPanels/SegmentedPicker.h"
#include "Controls/LabeledSlider.h"

#include <QVBoxLayout>

namespace tavrin {

WatermarkPanel::WatermarkPanel(QWidget* parent)
    : BrandingPanel(QStringLiteral("Watermark"), parent)
    , m_pattern(new SegmentedPicker({ { QStringLiteral("Grid"), QStringLiteral("square.grid.3x3") },
          { QStringLiteral("Diagonal"), QStringLiteral("square.grid.3x3.topleft.filled") },
          { QStringLiteral("Centre"), QStringLiteral("square.center") } }))
    , m_opacity(new LabeledSlider(QStringLiteral("Opacity"), 0.04, 0.5, controls()))
    , m_size(new LabeledSlider(QStringLiteral("Size"), 0.03, 0.2, controls()))
    , m_spacing(new LabeledSlider(QStringLiteral("Spacing"), 0.4, 4.0, controls()))
{
    m_pattern->setAccessibleName(QStringLiteral("Pattern"));
    controlsLayout()->addWidget(captioned(QStringLiteral("Pattern"), m_pattern));
    controlsLayout()->addWidget(m_opacity);
    controlsLayout()->addWidget(m_size);
    controlsLayout()->addWidget(m_spacing);
    // The segment index is cast straight to the enum, and showControls casts it back, so the order
    // of the picker's entries must match the order of WatermarkPattern.
    connect(m_pattern, &SegmentedPicker::chosen, this,
        [this](int index) { write([&](BrandingSettings& b) { b.watermark.pattern = WatermarkPattern(index); }); });
    connect(m_opacity, &LabeledSlider::valueChanged, this,
        [this](double value) { write([&](BrandingSettings& b) { b.watermark.opacity = value; }); });
    connect(m_size, &LabeledSlider::valueChanged, this,
        [this](double value) { write([&](BrandingSettings& b) { b.watermark.size = value; }); });
    connect(m_spacing, &LabeledSlider::valueChanged, this,
        [this](double value) { write([&](BrandingSettings& b) { b.watermark.spacing = value; }); });
    // Called here because the base constructor cannot reach this class's overrides, and the
    // controls they use exist only now.
    refresh();
}

void WatermarkPanel::showControls(const BrandingSettings& branding)
{
    m_pattern->setCurrent(int(branding.watermark.pattern));
    m_opacity->setValue(branding.watermark.opacity);
    m_size->setValue(branding.watermark.size);
    // Set even when the next line hides the slider, so it is up to date when another pattern
    // brings it back.
    m_spacing->setValue(branding.watermark.spacing);
    m_spacing->setVisible(branding.watermark.pattern != WatermarkPattern::centre);
}

} // namespace tavrin
