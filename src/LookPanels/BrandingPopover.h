#pragma once

#include "Timeline/ToolStripModel.h"

#include <QFrame>
#include <QPointer>

#include <functional>

namespace tavrin {

class BrandingPanel;
class ProjectDocument;

// Where a popover's branding lives: read whole, and written whole by each change of the panel.
struct BrandingBinding {
    std::function<BrandingSettings()> read;
    std::function<void(const BrandingSettings&)> write;
};

// The popup in which a tool strip shows the Logo or the Watermark panel, bound to the open document's branding:
// the panel shows the project's branding as it changes, and each of its writes replaces the render settings
// (ProjectDocument::setRender, outside the undo history). Choosing a picture asks through BrandAssets, copies it
// into supportFolder's Branding folder, keeps its path (a first logo switches on this panel's own item:
// ToolStripModel::chooseLogo) and shows the popup again, since the file panel closed it: the panel and a
// refusal's alert stand over the window the popup opens from, and the popup shows again once they are answered.
// A cancelled or failed choice changes nothing. The same popover edits any other branding through a binding (the
// screenshot canvas's); its owner calls refresh() when that branding changes. Main thread only; the document
// must outlive the popover.
class BrandingPopover : public QFrame {
    Q_OBJECT

public:
    BrandingPopover(
        ToolStripModel::BrandPanel kind, ProjectDocument* document, QString supportFolder, QWidget* parent = nullptr);
    BrandingPopover(
        ToolStripModel::BrandPanel kind, BrandingBinding binding, QString supportFolder, QWidget* parent = nullptr);

    // Shows the bound branding again after a change made elsewhere.
    void refresh();

    BrandingPanel* panel() const { return m_panel; }
    // Opens below the tool that shows it (none: where it is), or beside its leading edge (left of it, centred
    // on it, held on the anchor's screen); after a logo is chosen it opens again the same way.
    void showBelow(QWidget* anchor);
    void showBeside(QWidget* anchor);
    // Where a popup of the given size goes beside the anchor's leading edge, in global coordinates.
    static QPoint besideLeadingEdge(const QWidget* anchor, QSize size);
    // The panel's picture action: asks for a logo and applies the answer.
    void chooseImage();

private:
    ToolStripModel::BrandPanel m_kind;
    BrandingBinding m_binding;
    QString m_supportFolder;
    BrandingPanel* m_panel;
    QPointer<QWidget> m_anchor;
    bool m_beside = false;
};

} // namespace tavrin
