/*
 * Binds three logo controls to the branding settings both ways: each control's signal writes its
 * own field of the logo through write, and showControls puts the settings' values back into the
 * controls.
 */
#include "LookPanels/LogoPanel.h"

#include "LookPanels/AnchorGrid.h"
#include "Controls/LabeledSlider.h"

#include <QVBoxLayout>

namespace tavrin {

LogoPanel::LogoPanel(QWidget* parent)
    : BrandingPanel(QStringLiteral("Logo"), parent)
    , m_position(new AnchorGrid)
    , m_size(new LabeledSlider(QStringLiteral("Size"), 0.03, 0.2, controls()))
    , m_opacity(new LabeledSlider(QStringLiteral("Opacity"), 0.2, 1.0, controls()))
{
    controlsLayout()->addWidget(captioned(QStringLiteral("Position"), m_position));
    controlsLayout()->addWidget(m_size);
    controlsLayout()->addWidget(m_opacity);
    connect(m_position, &AnchorGrid::anchorChosen, this,
        [this](TextAnchor anchor) { write([&](BrandingSettings& b) { b.logo.anchor = anchor; }); });
    connect(m_size, &LabeledSlider::valueChanged, this,
        [this](double value) { write([&](BrandingSettings& b) { b.logo.size = value; }); });
    connect(m_opacity, &LabeledSlider::valueChanged, this,
        [this](double value) { write([&](BrandingSettings& b) { b.logo.opacity = value; }); });
    // The base constructor could not do this for the panel: while it runs, virtual calls do not
    // reach LogoPanel's overrides and the three controls do not exist yet.
    refresh();
}

void LogoPanel::showControls(const BrandingSettings& branding)
{
    m_position->setAnchor(branding.logo.anchor);
    m_size->setValue(branding.logo.size);
    m_opacity->setValue(branding.logo.opacity);
}

} // namespace tavrin
