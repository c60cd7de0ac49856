#pragma once

#include "LookPanels/BrandingPanel.h"

namespace tavrin {

class AnchorGrid;
class LabeledSlider;

// The "Logo" brand panel: the logo drawn once, with its position (the nine-cell anchor grid), size (0.03 to 0.2 of the frame's height) and
// opacity (0.2 to 1). Its switch is logo.enabled.
class LogoPanel : public BrandingPanel {
    Q_OBJECT

public:
    explicit LogoPanel(QWidget* parent = nullptr);

    AnchorGrid* position() const { return m_position; }
    LabeledSlider* size() const { return m_size; }
    LabeledSlider* opacity() const { return m_opacity; }

protected:
    bool& isOn(BrandingSettings& branding) const override { return branding.logo.enabled; }
    void showControls(const BrandingSettings& branding) override;

private:
    AnchorGrid* m_position;
    LabeledSlider* m_size;
    LabeledSlider* m_opacity;
};

} // namespace tavrin
