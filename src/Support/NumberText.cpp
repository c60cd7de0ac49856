#include "Support/NumberText.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace tavrin {

QString NumberText::shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers in plain notation get ".0"; exponent forms already read as floating point.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

QString NumberText::timecode(double seconds)
{
    // Past 100 million hours the count would no longer fit; no output lasts that long.
    const long long total = seconds > 0 ? std::llround(std::min(seconds, 3.6e11)) : 0;
    const long long hours = total / 3600;
    const int minutes = int(total / 60 % 60);
    const int secs = int(total % 60);
    if (hours == 0)
        return QString::asprintf("%02d:%02d", minutes, secs);
    return QString::asprintf("%lld:%02d:%02d", hours, minutes, secs);
}

QString NumberText::compact(double value)
{
    return QString::asprintf("%g", value);
}

} // namespace tavrin
