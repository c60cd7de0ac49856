/*
 * Connects a brand panel to a branding stored elsewhere, through a pair of read and write
 * functions. A change in the panel goes straight to write; a change from outside comes back
 * through refresh(), which reads again and updates the panel only if the value differs. Choosing a
 * picture hides the popup, asks, writes the result through the same binding and reopens the popup
 * at the place it was last given.
 */
#include "LookPanels/BrandingPopover.h"

#include "LookPanels/BrandAssets.h"
#include "LookPanels/LogoPanel.h"
#include "LookPanels/WatermarkPanel.h"
#include "Project/ProjectDocument.h"
#include "Shell/PopupQuestions.h"

#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

BrandingPopover::BrandingPopover(
    ToolStripModel::BrandPanel kind, ProjectDocument* document, QString supportFolder, QWidget* parent)
    : BrandingPopover(kind,
        BrandingBinding { [document] { return document->project().render.branding; },
            [document](const BrandingSettings& branding) {
                // setRender takes the settings whole, so the current ones are copied and only the
                // branding is replaced.
                RenderSettings render = document->project().render;
                render.branding = branding;
                document->setRender(render);
            } },
        std::move(supportFolder), parent)
{
    connect(document, &ProjectDocument::projectChanged, this, &BrandingPopover::refresh);
}

BrandingPopover::BrandingPopover(
    ToolStripModel::BrandPanel kind, BrandingBinding binding, QString supportFolder, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_kind(kind)
    , m_binding(std::move(binding))
    , m_supportFolder(std::move(supportFolder))
    , m_panel(kind == ToolStripModel::BrandPanel::logo ? static_cast<BrandingPanel*>(new LogoPanel(this))
                                                       : static_cast<BrandingPanel*>(new WatermarkPanel(this)))
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The popup follows the panel's size hint, so it grows or shrinks as rows are shown and
    // hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_panel);

    m_panel->setBranding(m_binding.read());
    connect(m_panel, &BrandingPanel::brandingChanged, this,
        [this](const BrandingSettings& branding) { m_binding.write(branding); });
    m_panel->setChooseImage([this] { chooseImage(); });
}

void BrandingPopover::refresh()
{
    const BrandingSettings branding = m_binding.read();
    // A change made in the panel can come back here through projectChanged; the panel already
    // holds that value, so it is not set again.
    if (branding != m_panel->branding())
        m_panel->setBranding(branding);
}

void BrandingPopover::showBelow(QWidget* anchor)
{
    m_anchor = anchor;
    m_beside = false;
    if (anchor)
        move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
}

void BrandingPopover::showBeside(QWidget* anchor)
{
    m_anchor = anchor;
    m_beside = true;
    // The position depends on the popup's size, so the size must be settled before the move.
    adjustSize();
    if (anchor)
        move(besideLeadingEdge(anchor, size()));
    show();
}

QPoint BrandingPopover::besideLeadingEdge(const QWidget* anchor, QSize size)
{
    constexpr int kGap = 4;
    const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
    // For an anchor at (500, 300), 40 high, and a popup of 290 by 200, x is 500 - 4 - 290 = 206
    // and y is 300 + (40 - 200) / 2 = 220.
    QPoint at(topLeft.x() - kGap - size.width(), topLeft.y() + (anchor->height() - size.height()) / 2);
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::max(room.left(), at.x()));
        // QRect::bottom() is one less than top plus height, hence the + 1. The inner max keeps the
        // upper bound from falling below the lower, which std::clamp requires; a popup taller than
        // the screen starts at its top.
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    return at;
}

void BrandingPopover::chooseImage()
{
    // The file panel and a refusal's alert are asked over the window the popup opens from, with the popup closed:
    // shown, it would hold the keyboard and cover them. It shows again once they are answered.
    QPointer<BrandingPopover> self(this);
    QWidget* over = questionWindow(this);
    hide();
    BrandAssets::chooseLogo(over, m_supportFolder, [self](std::optional<QString> path) {
        if (!self)
            return;
        if (path) {
            // The branding is read only now, so changes made while the panel was open are kept.
            BrandingSettings branding = self->m_binding.read();
            ToolStripModel::chooseLogo(branding, path, self->m_kind);
            self->m_binding.write(branding);
        }
        if (self->m_beside)
            self->showBeside(self->m_anchor);
        else
            self->showBelow(self->m_anchor);
    });
}

} // namespace tavrin
