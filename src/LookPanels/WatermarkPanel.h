#pragma once

#include "LookPanels/BrandingPanel.h"

namespace tavrin {

class LabeledSlider;
class SegmentedPicker;

// The "Watermark" brand panel: the logo repeated as a grid, a diagonal or once in the centre, with its opacity
// (0.04 to 0.5), size (0.03 to 0.2) and, except for the centre, spacing (0.4 to 4; hidden, not reset, for the
// centre). Its switch is watermark.enabled.
class WatermarkPanel : public BrandingPanel {
    Q_OBJECT

public:
    explicit WatermarkPanel(QWidget* parent = nullptr);

    SegmentedPicker* pattern() const { return m_pattern; }
    LabeledSlider* opacity() const { return m_opacity; }
    LabeledSlider* size() const { return m_size; }
    LabeledSlider* spacing() const { return m_spacing; }

protected:
    bool& isOn(BrandingSettings& branding) const override { return branding.watermark.enabled; }
    void showControls(const BrandingSettings& branding) override;

private:
    SegmentedPicker* m_pattern;
    LabeledSlider* m_opacity;
    LabeledSlider* m_size;
    LabeledSlider* m_spacing;
};

} // namespace tavrin
