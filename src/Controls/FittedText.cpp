#include "Controls/FittedText.h"

#include <QFontMetricsF>

#include <cmath>

namespace tavrin {

QString fittedText(const QFontMetricsF& metrics, const QStringList& forms, double width, Qt::TextElideMode mode)
{
    for (const QString& form : forms)
        // Advances are fractional: rounded up, as the painter lays the text out.
        if (std::ceil(metrics.horizontalAdvance(form)) <= width)
            return form;
    return forms.isEmpty() ? QString() : metrics.elidedText(forms.last(), mode, width);
}

} // namespace tavrin
