/*
 * Stacks white texts and a row of three buttons in the middle of the widget and draws a dashed,
 * rounded outline around them. The constructor builds everything once, and each button passes its
 * click to the callback handed in for it. The outline is painted from the current size on every
 * repaint, so a resize needs no extra handling.
 */
#include "Editor/EmptyProjectView.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

QLabel* whiteLabel(const QString& text, const QFont& font, double opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    // The opacity becomes an alpha from 0 to 255, with the fraction cut off: 0.65 gives 165 and
    // 0.4 gives 102.
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1)").arg(int(opacity * 255)));
    return label;
}

QPixmap recordDot()
{
    QPixmap dot(16, 16);
    // A new pixmap starts with undefined contents, so it has to be cleared before the disc is
    // drawn on it.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CaptureStyle::red());
    painter.drawEllipse(QRectF(4, 4, 8, 8));
    return dot;
}

} // namespace

EmptyProjectView::EmptyProjectView(std::function<void()> newRecording, std::function<void()> newScreenshot,
    std::function<void()> importFile, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    // This stretch and the one added last share the spare height equally, which keeps the column
    // vertically centred.
    column->addStretch();
    column->addWidget(whiteLabel(QStringLiteral("This project is empty"), lookFont(22, QFont::Bold), 1, this));
    column->addWidget(
        whiteLabel(QStringLiteral("Record something new, or drop a video or image here"), lookFont(13), 0.65, this));
    column->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch();
    // The references captured here are used only during construction. The callback itself is moved
    // into the connection, so it lives as long as the button does.
    const auto add = [&](const QString& title, std::function<void()> action) {
        auto* button = new QPushButton(title, this);
        button->setMinimumHeight(32);
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
            // An empty callback leaves the button visible, and its click does nothing.
            if (action)
                action();
        });
        row->addWidget(button);
        m_buttons << button;
        return button;
    };
    // The order of these calls sets both the places in the row and the order in buttons():
    // recording, screenshot, import.
    QPushButton* record = add(QStringLiteral("New screen recording"), std::move(newRecording));
    record->setIcon(QIcon(recordDot()));
    record->setStyleSheet(QStringLiteral("QPushButton { background: white; color: black; border-radius: 6px; "
                                         "padding: 4px 12px; }"));
    Icons::setTintedIcon(
        add(QStringLiteral("New screenshot"), std::move(newScreenshot)), QStringLiteral("camera.viewfinder"));
    Icons::setTintedIcon(add(QStringLiteral("Import…"), std::move(importFile)), QStringLiteral("doc.badge.plus"));
    row->addStretch();
    column->addLayout(row);
    column->addSpacing(4);
    column->addWidget(whiteLabel(QStringLiteral("Ctrl+N · Ctrl+Shift+N · Ctrl+I"), lookFont(11), 0.4, this));
    column->addStretch();
}

void EmptyProjectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dashes of 6 on and 5 off at a width of 1.5 (Qt counts dash lengths in line widths).
    QPen pen(QColor::fromRgbF(1, 1, 1, 0.28), 1.5);
    pen.setDashPattern({ 6 / 1.5, 5 / 1.5 });
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The inset of 0.75 is half the pen's width of 1.5, so the whole stroke falls inside the
    // widget instead of being clipped at its edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
}

} // namespace tavrin
