#pragma once

#include <QWidget>

namespace tavrin {

// A one-line, menu-like row of the tray panel: an optional leading symbol, the title and, at the trailing end, an
// optional shortcut text; 28 px high with the hover fill while the pointer is over it (enabled or not). A
// disabled row is drawn at 40 % opacity and takes no clicks. Painted in one piece in the capture look; main
// thread.
class PanelRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 28;

    // symbol and shortcut may be empty (left out).
    PanelRow(QString title, QString symbol, QString shortcut, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& shortcut() const { return m_shortcut; }
    bool hovering() const { return m_hovering; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_title;
    QString m_symbol;
    QString m_shortcut;
    bool m_hovering = false;
};

} // namespace tavrin
