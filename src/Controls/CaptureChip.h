#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QMenu;

namespace tavrin {

// The pill-shaped menu control of the capture bar and the tray panel: a leading symbol, a title (with an
// optional widget below it or beside it, such as level bars), a chevron; a click anywhere in the pill opens
// its menu below it. Given less width than its size hint, it first narrows its padding (down to compactWidth())
// and elides its title only below that. Painted in one piece; the colours follow look().
class CaptureChip : public QWidget {
    Q_OBJECT

public:
    // The pill's colours for a state: the fill by precedence live (green at 0.16 hovered, 0.10 not), hovered
    // (hoverFill), on (white at 0.10), idle (chipFill); the 1 px inner border green at 0.45 when live, else
    // white at 0.22 when on, else transparent.
    struct Look {
        QColor fill;
        QColor border;
        bool operator==(const Look&) const = default;
    };
    static Look look(bool live, bool hovered, bool isOn);

    explicit CaptureChip(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setOn(bool on);
    bool isOn() const { return m_on; }
    // Height of the pill and size of the title's font (device-independent pixels); 32 and 12 by default.
    void setMetrics(int height, double fontSize);
    // A live signal (sound on the microphone): the green look fades in or out over 0.4 s, easing out.
    void setLive(bool live);
    bool isLive() const { return m_live; }
    // The symbol drawn first (from the icon table), in the content colour.
    void setLeadingSymbol(const QString& symbol);
    // A widget shown first in place of the symbol (a live camera badge), vertically centred; null: the symbol.
    // The chip takes ownership and deletes the one it had.
    void setLeadingView(QWidget* view);
    QWidget* leadingView() const { return m_leading; }
    // A widget shown with the title: below it, or beside it when inlineBelow. The chip takes ownership.
    void setBelow(QWidget* below, bool inlineBelow);
    // Tooltip and accessible name.
    void setHelp(const QString& help);
    // The menu opened by a click; the chip does not own it.
    void setMenu(QMenu* menu);
    bool hovered() const { return m_hovered; }

    QSize sizeHint() const override;
    // The narrowest width at which the title still shows whole, its padding tightened.
    int compactWidth() const;
    // The title as drawn at the present width: whole, or elided where even the compact width is not given.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;

private:
    struct Padding {
        int left;
        int right;
        int afterLeading;
        int beforeChevron;
        int beforeBelow;
    };
    // The padding at the present width: the full one at the size hint, tighter below it.
    Padding padding() const;
    // The gaps between the parts: after the leading view or symbol, before the chevron, before an inline view.
    int gapCount() const;
    QRect titleRect() const;
    // The width of what leads the title (the view, else the symbol), 0 for nothing.
    int leadingWidth() const;
    // Puts widget (may be null) in slot in place of the one there, which is deleted.
    void adopt(QPointer<QWidget>& slot, QWidget* widget);
    void placeBelow();
    double liveAmount() const;

    QString m_title;
    QString m_symbol;
    bool m_on = false;
    bool m_live = false;
    bool m_hovered = false;
    bool m_inline = false;
    int m_height = 32;
    double m_fontSize = 12;
    QPointer<QWidget> m_below;
    QPointer<QWidget> m_leading;
    QPointer<QMenu> m_menu;
    QVariantAnimation m_liveAnimation; // 0 (not live) to 1 (live)
};

} // namespace tavrin
