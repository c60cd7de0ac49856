#include "Support/PlainText.h"

#include <QStringList>

#include <algorithm>

namespace tavrin::PlainText {

QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Qt wraps a rich tool tip into a narrow block however short it is: lines of up to 80 characters stay whole, as
    // they would in a plain one; longer ones wrap.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const bool wraps = std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.size() > 80; });
    return (wraps ? QStringLiteral("<p style=\"white-space:pre-wrap\">")
                  : QStringLiteral("<p style=\"white-space:pre\">"))
        + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString title(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    escaped.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return escaped;
}

QString windowTitle(const QString& text)
{
    return oneLine(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator || c == QChar(0x0b) || c == QChar(0x0c) || c == QChar(0x85))
            c = QLatin1Char(' ');
    return line;
}

} // namespace tavrin::PlainText
