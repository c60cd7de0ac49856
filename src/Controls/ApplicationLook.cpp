#include "Controls/ApplicationLook.h"

#include <QApplication>
#include <QStyle>
#include <QToolTip>

namespace tavrin {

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

void applyApplicationLook()
{
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    const QPalette palette = widgetPalette(Palette::dark_());
    QApplication::setPalette(palette);
    // Tool tips keep a palette of their own, taken from the platform theme at start (black on pale yellow or
    // white): they get the same one.
    QToolTip::setPalette(palette);
}

} // namespace tavrin
