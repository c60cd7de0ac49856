#include "Controls/DrawnSymbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tavrin {

namespace {

// The ink of the theme's symbolic icons, which tinted() recolours like theirs.
const QColor kInk(0x2e, 0x34, 0x36);

// A symbol the theme has no fitting icon for, drawn in a 16-unit square scaled to the rectangle asked for.
void drawSymbol(QPainter& painter, const QString& symbol, const QRectF& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 16, box.height() / 16);
    QPen pen(kInk, 1.5);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setBrush(Qt::NoBrush);
    if (symbol == QLatin1String("rectangle.dashed")) {
        // A rectangle of dashes: the area of the screen to choose.
        pen.setDashPattern({ 2, 1.35 });
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawRect(QRectF(1.25, 2.75, 13.5, 10.5));
    } else if (symbol == QLatin1String("square.center")) {
        // A frame with a block at its centre: the one mark in the middle of the picture.
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(1.75, 1.75, 12.5, 12.5), 2, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kInk);
        painter.drawRoundedRect(QRectF(5.5, 5.5, 5, 5), 1, 1);
    } else if (symbol == QLatin1String("seal")) {
        // A rosette with a scalloped rim: a maker's mark.
        QPainterPath rim;
        constexpr int kPoints = 12;
        for (int i = 0; i <= 2 * kPoints; ++i) {
            const double angle = std::numbers::pi * i / kPoints - std::numbers::pi / 2;
            const double radius = i % 2 == 0 ? 7.25 : 6;
            const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
            i == 0 ? rim.moveTo(point) : rim.lineTo(point);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(kInk);
        painter.drawPath(rim);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawEllipse(QPointF(8, 8), 3.6, 3.6);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawEllipse(QPointF(8, 8), 2.4, 2.4);
    }
    painter.restore();
}

class DrawnIcon : public QIconEngine {
public:
    explicit DrawnIcon(QString symbol)
        : m_symbol(std::move(symbol))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        if (mode == QIcon::Disabled)
            painter->setOpacity(painter->opacity() * 0.4);
        const double side = std::min(rect.width(), rect.height());
        drawSymbol(*painter, m_symbol,
            QRectF(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new DrawnIcon(m_symbol); }
    QString key() const override { return QStringLiteral("tavrin.drawn"); }
    QString iconName() override { return m_symbol; }

private:
    QString m_symbol;
};

} // namespace

const QStringList& DrawnSymbols::symbols()
{
    static const QStringList symbols
        = { QStringLiteral("rectangle.dashed"), QStringLiteral("square.center"), QStringLiteral("seal") };
    return symbols;
}

QIcon DrawnSymbols::icon(const QString& symbol)
{
    return symbols().contains(symbol) ? QIcon(new DrawnIcon(symbol)) : QIcon();
}

} // namespace tavrin
