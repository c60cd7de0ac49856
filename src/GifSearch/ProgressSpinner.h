#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tavrin {

// An indeterminate progress indicator: an arc that turns once a second while the widget is shown, in the
// secondary text colour (or the colour set). Its diameter is its size: 32 (regular) or 16 (small).
class ProgressSpinner : public QWidget {
public:
    explicit ProgressSpinner(int diameter, QWidget* parent = nullptr);

    // The arc's colour; invalid: the palette's secondary text.
    void setColor(const QColor& color) { m_color = color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_turn;
    QColor m_color;
};

} // namespace tavrin
