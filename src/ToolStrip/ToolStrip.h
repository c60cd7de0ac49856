#pragma once

#include "GifService/GifSearch.h"
#include "LookPanels/BrandingPopover.h"
#include "Render/ImageImport.h"
#include "Timeline/ToolStripModel.h"
#include "ToolStrip/ToolKeys.h"

#include <QFrame>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace tavrin {

class GifPicker;
class ProjectDocument;
class ToolButton;

// What the tool strip asks of its editor.
struct ToolStripActions {
    std::function<void(const ImportedImage&)> insertImage; // a picked GIF or sticker
    std::function<void()> addImage; // the user chooses a picture
    std::function<void()> toggleSubtitles; // empty: no Subtitles button
};

// The 76-point column beside the preview: "Annotate" (Text, Rectangle, Circle, Arrow, Draw, Image, GIF and, when
// the editor gives a subtitles action, Subtitles), a divider, "Brand" (Logo, Watermark). Each button carries a key
// letter (T R O A P I G U L W) that is attached, without modifiers, only while shortcuts are active; otherwise
// the keys are cleared, not disabled, so a focused text field gets the letters.
//
// GIF, Logo and Watermark open popups beside the button's leading edge (the GIF picker, the logo and watermark
// panels); the button toggles its popup and is lit while it shows, and a click outside closes it. A GIF picked
// closes the popup before it is inserted; a file the picker refuses opens it again, its footer saying why. The strip
// keeps no edit of its own: the drawing tool, the caption being typed and the caption added go through the
// ToolStripModel, the branding through the document.
//
// Main thread only; the model and the document must outlive the strip.
class ToolStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 76;
    static constexpr int kMargin = 10; // above and below the column
    static constexpr int kSpacing = 4;
    enum class Popover { gif, logo, watermark };

    // The height the strip needs to show its whole column, with the Subtitles button or without it.
    static int columnHeight(bool subtitles);

    ToolStrip(ToolStripModel* model, ProjectDocument* document, QString supportFolder, GifServiceConnection gifs,
        ToolStripActions actions, QWidget* parent = nullptr);
    ~ToolStrip() override;

    bool shortcutsActive() const { return m_keys.isActive(); }
    void setShortcutsActive(bool active);
    void setSubtitlesOn(bool on);
    // A guided tour's popover ("gif", "logo", "watermark") opens and closes the others; none closes all.
    void showPopover(const std::optional<QString>& name);
    bool isShowing(Popover popover) const;

    // The button of a key letter ('t', 'r', …; none for a hidden one), and the key it holds now (empty when
    // not attached).
    ToolButton* button(QChar key) const;
    QKeySequence keyOf(QChar key) const;
    // The popups, once first opened.
    QFrame* gifPopup() const { return m_gifPopup; }
    GifPicker* gifPicker() const { return m_gifPicker; }
    BrandingPopover* brandingPopover(ToolStripModel::BrandPanel panel) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ToolButton* addButton(const QString& title, const QString& symbol, QChar key, const QString& help,
        const std::function<void()>& action);
    void toggle(Popover popover);
    void setShowing(Popover popover, bool showing);
    QWidget* popup(Popover popover) const;
    void refresh();

    ToolStripModel* m_model;
    ProjectDocument* m_document;
    QString m_supportFolder;
    GifServiceConnection m_gifs;
    ToolStripActions m_actions;
    ToolKeys m_keys;
    bool m_subtitlesOn = false;
    QPointer<QFrame> m_gifPopup;
    GifPicker* m_gifPicker = nullptr;
    QPointer<BrandingPopover> m_logoPopup;
    QPointer<BrandingPopover> m_watermarkPopup;
};

} // namespace tavrin
