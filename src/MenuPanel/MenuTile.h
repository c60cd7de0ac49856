#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tavrin {

// The large square button of a capture target in the tray panel: a symbol over its title and, while hovered,
// the target's global shortcut; a red dot at the top right for a recording target. Hovering counts only while
// the tile is enabled, so a disabled tile never shows its hover look; a disabled tile is drawn at 40 % opacity.
// The hover look comes and goes over 0.12 s, easing out; losing the enabled state drops it at once.
// Painted in one piece in the capture look; 66 px high, as wide as its row gives it. Main thread.
class MenuTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 66;

    // shortcut: the text shown while hovered; empty shows nothing.
    MenuTile(QString symbol, QString title, bool records, QString shortcut, QWidget* parent = nullptr);

    // "Record display — straight away, with your last settings", "Screenshot of an area".
    static QString tip(const QString& title, bool records);

    const QString& title() const { return m_title; }
    const QString& shortcut() const { return m_shortcut; }
    bool hovering() const { return m_hovering; }
    // The shortcut text shows now.
    bool showsShortcut() const { return m_hovering && !m_shortcut.isEmpty(); }
    // How far the hover look is drawn now: 0 none, 1 all of it (the fill, the outline, the shortcut's line).
    double hoverAmount() const { return m_hoverAmount; }
    // The animation from the drawn hover amount to the new state's, for tests to drive.
    QVariantAnimation& hoverTransition() { return m_hoverTransition; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_symbol;
    QString m_title;
    bool m_records;
    QString m_shortcut;
    bool m_hovering = false;
    double m_hoverAmount = 0;
    QVariantAnimation m_hoverTransition;
};

} // namespace tavrin
