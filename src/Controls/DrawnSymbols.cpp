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
        // A seal: a rim of many shallow scallops round a star, a maker's mark (few deep teeth and a hole would
        // read as a cog, the settings' symbol).
        QPainterPath rim;
        constexpr int kSteps = 96;
        for (int i = 0; i <= kSteps; ++i) {
            const double angle = 2 * std::numbers::pi * i / kSteps - std::numbers::pi / 2;
            const double radius = 6.6 - 0.45 * std::cos(16 * (angle + std::numbers::pi / 2));
            const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
            i == 0 ? rim.moveTo(point) : rim.lineTo(point);
        }
        QPen rimPen(kInk, 1.3);
        rimPen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(rimPen);
        painter.drawPath(rim);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double angle = std::numbers::pi * i / 5 - std::numbers::pi / 2;
            const double radius = i % 2 == 0 ? 2.7 : 1.15;
            star << QPointF(8 + radius * std::cos(angle), 8.2 + radius * std::sin(angle));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(kInk);
        painter.drawPolygon(star);
    } else if (symbol == QLatin1String("arrow.up.right")) {
        // A straight arrow pointing up and to the right.
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawLine(QPointF(3, 13), QPointF(12.5, 3.5));
        painter.drawPolyline(QPolygonF({ QPointF(5.5, 3.5), QPointF(12.5, 3.5), QPointF(12.5, 10.5) }));
    } else if (symbol == QLatin1String("highlighter")) {
        // A marker leaning to the right over the broad stroke it leaves.
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.save();
        painter.translate(9.25, 7.25);
        painter.rotate(35);
        painter.drawRoundedRect(QRectF(-2.5, -5.5, 5, 7), 1, 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kInk);
        painter.drawPolygon(QPolygonF({ QPointF(-2.5, 1.5), QPointF(2.5, 1.5), QPointF(1, 4.5), QPointF(-1, 4.5) }));
        painter.restore();
        painter.setPen(Qt::NoPen);
        painter.setBrush(kInk);
        painter.drawRoundedRect(QRectF(1, 12.5, 14, 2.5), 1, 1);
    } else if (symbol == QLatin1String("crop")) {
        // Two corner brackets crossing each other: the part of a picture that is kept.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF({ QPointF(4.5, 0.5), QPointF(4.5, 11.5), QPointF(15.5, 11.5) }));
        painter.drawPolyline(QPolygonF({ QPointF(0.5, 4.5), QPointF(11.5, 4.5), QPointF(11.5, 15.5) }));
    } else if (symbol == QLatin1String("1.circle")) {
        // The figure one in a ring: a numbered step.
        painter.setPen(pen);
        painter.drawEllipse(QPointF(8, 8), 6.75, 6.75);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF({ QPointF(6.3, 5.6), QPointF(8.4, 4.3), QPointF(8.4, 11.7) }));
    } else if (symbol == QLatin1String("textformat")) {
        // "Aa": a capital and a small letter, the look of text.
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF({ QPointF(1, 13.5), QPointF(5, 2.5), QPointF(9, 13.5) }));
        painter.drawLine(QPointF(2.6, 9.5), QPointF(7.4, 9.5));
        painter.drawEllipse(QPointF(12.25, 11.25), 2.25, 2.25);
        painter.drawLine(QPointF(14.5, 8), QPointF(14.5, 13.5));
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
    static const QStringList symbols = { QStringLiteral("rectangle.dashed"), QStringLiteral("square.center"),
        QStringLiteral("seal"), QStringLiteral("arrow.up.right"), QStringLiteral("highlighter"), QStringLiteral("crop"),
        QStringLiteral("1.circle"), QStringLiteral("textformat") };
    return symbols;
}

QIcon DrawnSymbols::icon(const QString& symbol)
{
    return symbols().contains(symbol) ? QIcon(new DrawnIcon(symbol)) : QIcon();
}

} // namespace tavrin
