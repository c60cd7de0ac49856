/*
 * Builds the frame of a brand panel and keeps its rows in step with one BrandingSettings value.
 * The switch and "Remove" change that value through write(), which stores it, emits it and then
 * refreshes; setBranding() stores and refreshes without emitting. refresh() relies on the derived
 * class for which flag the switch stands for and for showing its own controls. Requests for a
 * picture go to the host's callback and change nothing here.
 */
#include "LookPanels/BrandingPanel.h"

#include "Controls/Look.h"
#include "Controls/ToggleSwitch.h"
#include "LookPanels/LogoWell.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// The colour is read from the current palette once, when the label is made. Word wrap lets a long
// text fit the panel's fixed width.
QLabel* secondaryLabel(const QString& text, double size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(lookFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::current().secondaryText);
    label->setPalette(palette);
    label->setWordWrap(true);
    return label;
}
} // namespace

// Members are initialised in the order the class declares them, so m_empty, m_set and m_controls
// must stay declared before the buttons and the layout that take them as parents. refresh() cannot
// be called from here: isOn() and showControls() are pure virtual until the derived constructor
// runs.
BrandingPanel::BrandingPanel(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_toggle(new ToggleSwitch(this))
    , m_well(new LogoWell(this))
    , m_empty(new QWidget(this))
    , m_choose(new QPushButton(QStringLiteral("Choose Logo…"), m_empty))
    , m_set(new QWidget(this))
    , m_replace(new QPushButton(QStringLiteral("Replace…"), m_set))
    , m_remove(new QPushButton(QStringLiteral("Remove"), m_set))
    , m_controls(new QWidget(this))
    , m_controlsLayout(new QVBoxLayout(m_controls))
{
    setFixedWidth(kWidth);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    auto* heading = new QLabel(title, this);
    heading->setFont(lookFont(13, QFont::DemiBold));
    titleRow->addWidget(heading);
    titleRow->addStretch(1);
    m_toggle->setAccessibleName(title);
    m_toggle->setToolTip(title);
    titleRow->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto* wellRow = new QHBoxLayout;
    wellRow->setSpacing(12);
    wellRow->addWidget(m_well, 0, Qt::AlignVCenter);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(6);
    m_choose->setDefault(true);
    m_choose->setFont(lookFont(11));
    emptyColumn->addWidget(m_choose, 0, Qt::AlignLeft);
    emptyColumn->addWidget(secondaryLabel(QStringLiteral("PNG with transparency works best"), 10, m_empty));
    auto* setColumn = new QVBoxLayout(m_set);
    setColumn->setContentsMargins(0, 0, 0, 0);
    setColumn->setSpacing(6);
    m_replace->setFont(lookFont(11));
    m_remove->setFont(lookFont(11));
    m_remove->setFlat(true);
    QPalette red = m_remove->palette();
    red.setColor(QPalette::ButtonText, Palette::current().red);
    m_remove->setPalette(red);
    setColumn->addWidget(m_replace, 0, Qt::AlignLeft);
    setColumn->addWidget(m_remove, 0, Qt::AlignLeft);
    wellRow->addWidget(m_empty, 1, Qt::AlignVCenter);
    wellRow->addWidget(m_set, 1, Qt::AlignVCenter);
    column->addLayout(wellRow);

    m_controlsLayout->setContentsMargins(0, 0, 0, 0);
    m_controlsLayout->setSpacing(14);
    // refresh() casts this effect back to its type to set the opacity, so it must stay the one
    // installed on m_controls.
    m_controls->setGraphicsEffect(new QGraphicsOpacityEffect(m_controls));
    column->addWidget(m_controls);
    column->addWidget(secondaryLabel(QStringLiteral("Branding carries over to your next recordings."), 11, this));

    // write() runs the change before it returns, so the lambda may capture on by reference.
    connect(
        m_toggle, &ToggleSwitch::toggled, this, [this](bool on) { write([&](BrandingSettings& b) { isOn(b) = on; }); });
    connect(m_well, &LogoWell::clicked, this, &BrandingPanel::chooseImage);
    connect(m_choose, &QPushButton::clicked, this, &BrandingPanel::chooseImage);
    connect(m_replace, &QPushButton::clicked, this, &BrandingPanel::chooseImage);
    connect(m_remove, &QPushButton::clicked, this, &BrandingPanel::remove);
}

void BrandingPanel::setBranding(const BrandingSettings& branding)
{
    m_branding = branding;
    refresh();
}

void BrandingPanel::refresh()
{
    const bool hasLogo = m_branding.logoPath.has_value();
    // isOn() returns a writable reference and so needs a non-const value; the copy lets it be read
    // without exposing m_branding.
    BrandingSettings shown = m_branding;
    const bool on = isOn(shown);
    {
        // Without the blocker, showing a value would count as the user flipping the switch and run
        // write() from inside refresh().
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(on);
    }
    // With no logo the switch cannot be used, though it still shows the stored flag.
    m_toggle->setEnabled(hasLogo);
    m_well->setPath(m_branding.logoPath);
    m_empty->setVisible(!hasLogo);
    m_set->setVisible(hasLogo);
    m_controls->setVisible(hasLogo);
    m_controls->setEnabled(on);
    static_cast<QGraphicsOpacityEffect*>(m_controls->graphicsEffect())->setOpacity(on ? 1.0 : 0.5);
    showControls(m_branding);
}

// The value is stored before it is emitted, so a listener that compares it with branding() finds
// them equal. The signal carries the local copy, which stays unchanged even if a listener calls
// setBranding() meanwhile; the closing refresh() then shows whatever m_branding holds by that
// time.
void BrandingPanel::write(const std::function<void(BrandingSettings&)>& change)
{
    BrandingSettings branding = m_branding;
    change(branding);
    m_branding = branding;
    emit brandingChanged(branding);
    refresh();
}

// The control is moved into the new box, which belongs to m_controls but is in no layout yet: the
// caller has to add it.
QWidget* BrandingPanel::captioned(const QString& caption, QWidget* control)
{
    auto* box = new QWidget(m_controls);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(secondaryLabel(caption, 11, box));
    control->setParent(box);
    column->addWidget(control);
    return box;
}

void BrandingPanel::chooseImage()
{
    if (m_chooseImage)
        m_chooseImage();
}

void BrandingPanel::remove()
{
    // Each write starts from the current m_branding and emits on its own. With both items on,
    // listeners first get a branding without a path but with both flags set, then one with the
    // logo off, then one with both off.
    write([](BrandingSettings& b) { b.logoPath.reset(); });
    write([](BrandingSettings& b) { b.logo.enabled = false; });
    write([](BrandingSettings& b) { b.watermark.enabled = false; });
}

} // namespace tavrin
