#pragma once

#include "LookPanels/BrandingPopover.h"
#include "ScreenshotWindow/ScreenshotTool.h"
#include "ToolStrip/ToolKeys.h"

#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace tavrin {

class ScreenshotEditorModel;
class ToolButton;

// The 76-point column of the screenshots window between the stage and the inspector: "Annotate" (Text, then the
// tools Rectangle, Circle, Arrow, Draw, Highlight, Blur, Steps and Crop), a divider, "Brand" (Logo, Watermark).
// Its column scrolls, without bars, in a window too short for it.
//
// A tool button (or its key) sets the editor's tool, and the lit tool again clears it. Text runs the caption action
// and leaves the tool alone; it is lit while a caption is being typed. The letters t r o a p h b n c l w are the
// buttons' keys, without modifiers, attached only while the editor is not taking typed text (cleared otherwise,
// so a focused text field gets the letters). Logo and Watermark open their panels in popups beside the buttons'
// leading edge, over the open canvas's branding; they are lit while their item is on and a logo file is set. A
// logo chosen in a panel is kept (a first one switches on that panel's item) and the popup opens again after the
// file panel. Main thread only; the model must outlive the rail.
class ScreenshotToolRail : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 76;
    enum class Popover { logo, watermark };

    // addCaption: what Text runs (the model's addCaption when empty); supportFolder: where chosen logos are copied.
    ScreenshotToolRail(ScreenshotEditorModel* model, QString supportFolder, std::function<void()> addCaption = {},
        QWidget* parent = nullptr);
    ~ScreenshotToolRail() override;

    // The button of a key letter ('t', 'r', …), and the key it holds now (empty while not attached).
    ToolButton* button(QChar key) const;
    QKeySequence keyOf(QChar key) const;
    bool shortcutsActive() const;
    bool isShowing(Popover popover) const;
    // The popups, once first opened.
    BrandingPopover* popover(Popover popover) const;
    QScrollArea* scrollArea() const { return m_scroll; }

    // The tool a button stands for, none for Text, Logo and Watermark.
    static std::optional<ScreenshotTool> toolOf(QChar key);

private:
    void addButton(const QString& title, const QString& symbol, QChar key, const QString& help,
        const std::function<void()>& action);
    void toggle(Popover popover);
    BrandingBinding branding() const;
    void refresh();
    void refreshKeys();

    ScreenshotEditorModel* m_model;
    QString m_supportFolder;
    std::function<void()> m_addCaption;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    ToolKeys m_keys;
    QPointer<BrandingPopover> m_logoPopup;
    QPointer<BrandingPopover> m_watermarkPopup;
};

} // namespace tavrin
