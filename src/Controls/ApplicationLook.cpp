#include "Controls/ApplicationLook.h"

#include "Controls/PanelWheel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

namespace tavrin {

namespace {

// Fusion, with its check boxes drawn anew and a push button's icon set apart from its text. Fusion outlines a box in a
// shade darker than the window and fills it with the field colour: on the dark variant the outline is darker than the
// window it stands on and the fill only a few grey levels lighter, so an unticked box all but vanished. Here an
// unticked box is the field colour inside an outline in the text colour at half strength, which stands out on both
// variants; a ticked one is filled with the accent colour under a white tick. Fusion (Qt 6.4) leaves half of the 4
// pixels QPushButton::sizeHint reserves between a button's icon and its text, so a symbol that fills its square touched
// the first letter; here the pair is centred with Metrics::tightSpacing between them, as the tool buttons have it.
class LookStyle final : public QProxyStyle {
public:
    LookStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
        setObjectName(QStringLiteral("tavrin-look"));
    }

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        if (element == PE_IndicatorCheckBox)
            drawCheckBox(*option, *painter);
        else
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButtonLabel && button && !button->icon.isNull() && !button->text.isEmpty()
            && !(button->features & QStyleOptionButton::HasMenu))
            drawIconAndText(*button, *painter, widget);
        else
            QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    void drawIconAndText(const QStyleOptionButton& button, QPainter& painter, const QWidget* widget) const
    {
        QIcon::Mode mode = QIcon::Normal;
        if (!(button.state & State_Enabled))
            mode = QIcon::Disabled;
        else if (button.state & State_HasFocus)
            mode = QIcon::Active;
        const QIcon::State on = button.state & State_On ? QIcon::On : QIcon::Off;
        const QPixmap pixmap = button.icon.pixmap(button.iconSize, painter.device()->devicePixelRatio(), mode, on);
        const QSize icon = pixmap.deviceIndependentSize().toSize();
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, &button, widget))
            flags |= Qt::TextHideMnemonic;
        const QRect room = button.rect;
        const int textWidth = button.fontMetrics.boundingRect(room, flags, button.text).width();
        const int left = room.x() + (room.width() - (icon.width() + Metrics::tightSpacing + textWidth)) / 2;
        const QRect iconRect(left, room.y() + (room.height() - icon.height()) / 2, icon.width(), icon.height());
        const QRect textRect(iconRect.right() + 1 + Metrics::tightSpacing, room.y(), textWidth + 1, room.height());
        painter.drawPixmap(visualRect(button.direction, room, iconRect), pixmap);
        proxy()->drawItemText(&painter, visualRect(button.direction, room, textRect), flags | Qt::AlignLeft,
            button.palette, button.state & State_Enabled, button.text, QPalette::ButtonText);
    }

    static void drawCheckBox(const QStyleOption& option, QPainter& painter)
    {
        const QPalette& palette = option.palette;
        const bool ticked = option.state & (State_On | State_NoChange);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (!(option.state & State_Enabled))
            painter.setOpacity(0.45);
        const QRectF box = QRectF(option.rect).adjusted(1, 1, -1, -1);
        QColor outline = palette.color(QPalette::Active, QPalette::WindowText);
        outline.setAlphaF(0.5f);
        painter.setPen(ticked ? Qt::NoPen : QPen(outline, 1));
        painter.setBrush(ticked ? palette.color(QPalette::Active, QPalette::Highlight) : palette.color(QPalette::Base));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (option.state & State_Sunken) {
            QColor pressed = outline;
            pressed.setAlphaF(0.2f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(pressed);
            painter.drawRoundedRect(box, 3, 3);
        }
        painter.setPen(QPen(palette.color(QPalette::Active, QPalette::HighlightedText), std::max(1.5, box.width() / 8),
            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const auto at = [&box](double x, double y) {
            return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
        };
        if (option.state & State_NoChange) {
            painter.drawLine(at(0.28, 0.5), at(0.72, 0.5));
        } else if (option.state & State_On) {
            QPainterPath tick(at(0.26, 0.53));
            tick.lineTo(at(0.43, 0.7));
            tick.lineTo(at(0.75, 0.32));
            painter.drawPath(tick);
        }
        if ((option.state & State_HasFocus) && (option.state & State_KeyboardFocusChange)) {
            painter.setPen(QPen(palette.color(QPalette::Active, QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 3.5, 3.5);
        }
        painter.restore();
    }
};

} // namespace

QPalette widgetPalette(const Palette& colours)
{
    const bool dark = colours.dark;
    const auto shade = [dark](int darkLevel, int lightLevel) {
        const int level = dark ? darkLevel : lightLevel;
        return QColor(level, level, level + (dark ? 2 : 0));
    };
    const auto opaque = [](QColor colour) {
        colour.setAlphaF(1);
        return colour;
    };
    QPalette palette;
    palette.setColor(QPalette::Window, opaque(colours.background));
    palette.setColor(QPalette::WindowText, colours.text);
    palette.setColor(QPalette::Base, opaque(colours.surface));
    palette.setColor(QPalette::AlternateBase, shade(50, 244));
    palette.setColor(QPalette::Text, colours.text);
    palette.setColor(QPalette::PlaceholderText, colours.secondaryText);
    palette.setColor(QPalette::Button, shade(58, 250));
    palette.setColor(QPalette::ButtonText, colours.text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, shade(84, 255));
    palette.setColor(QPalette::Midlight, shade(70, 236));
    palette.setColor(QPalette::Mid, shade(48, 200));
    palette.setColor(QPalette::Dark, shade(22, 160));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, colours.accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, colours.accent);
    palette.setColor(QPalette::LinkVisited, colours.accent);
    palette.setColor(QPalette::ToolTipBase, opaque(colours.surface));
    palette.setColor(QPalette::ToolTipText, colours.text);
    QColor dimmed = colours.text;
    dimmed.setAlphaF(0.35f);
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, shade(70, 200));
    return palette;
}

void applyLook(const Palette& colours)
{
    if (QApplication::style()->objectName() != QLatin1String("tavrin-look"))
        QApplication::setStyle(new LookStyle);
    const QPalette palette = widgetPalette(colours);
    QApplication::setPalette(palette);
    // Tool tips keep a palette of their own, taken from the platform theme at start (black on pale yellow or
    // white): they get the same one.
    QToolTip::setPalette(palette);
    PanelWheel::install();
}

void applyApplicationLook()
{
    applyLook(Palette::dark_());
}

} // namespace tavrin
