#include "Support/NumberText.h"

#include <QLocale>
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

} // namespace tavrin
