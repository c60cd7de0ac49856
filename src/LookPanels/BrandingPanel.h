#pragma once

#include "Project/BrandingSettings.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavrin {

class LogoWell;
class ToggleSwitch;

// The frame both brand panels share: a column 290 px wide (16 px inset, 14 px between rows) with the title and
// its switch, the image well beside "Choose Logo…" and its hint (no logo) or "Replace…" and "Remove", the
// panel's own controls (only while a logo is set; disabled and at half opacity while the switch is off) and the
// footnote. The panel keeps nothing: setBranding shows a value, and every change is emitted whole through
// brandingChanged at once. "Remove" emits three writes: no logo, then the logo off, then the watermark off (the
// copied file stays). Choosing a picture is the host's action (setChooseImage). Main thread only.
class BrandingPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 290;

    const BrandingSettings& branding() const { return m_branding; }
    void setBranding(const BrandingSettings& branding);
    void setChooseImage(std::function<void()> chooseImage) { m_chooseImage = std::move(chooseImage); }

    ToggleSwitch* toggle() const { return m_toggle; }
    LogoWell* well() const { return m_well; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* removeButton() const { return m_remove; }
    QWidget* controls() const { return m_controls; }

signals:
    void brandingChanged(const BrandingSettings& branding);

protected:
    BrandingPanel(const QString& title, QWidget* parent);
    // The panel's switch: logo.enabled or watermark.enabled.
    virtual bool& isOn(BrandingSettings& branding) const = 0;
    // Shows the panel's own controls for the branding.
    virtual void showControls(const BrandingSettings& branding) = 0;
    QVBoxLayout* controlsLayout() const { return m_controlsLayout; }
    // Emits the branding with one change made.
    void write(const std::function<void(BrandingSettings&)>& change);
    // A caption in caption type over its control, 6 px apart.
    QWidget* captioned(const QString& caption, QWidget* control);
    void refresh();

private:
    void chooseImage();
    void remove();

    BrandingSettings m_branding;
    std::function<void()> m_chooseImage;
    ToggleSwitch* m_toggle;
    LogoWell* m_well;
    QWidget* m_empty; // "Choose Logo…" and its hint
    QPushButton* m_choose;
    QWidget* m_set; // "Replace…" and "Remove"
    QPushButton* m_replace;
    QPushButton* m_remove;
    QWidget* m_controls;
    QVBoxLayout* m_controlsLayout;
};

} // namespace tavrin
