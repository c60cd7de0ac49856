#include "Controls/FittedText.h"

#include "Support/PlainText.h"

#include <QFontMetricsF>

#include <cmath>

namespace tavrin {

QString fittedText(const QFontMetricsF& metrics, const QStringList& forms, double width, Qt::TextElideMode mode)
{
    // A form may hold a name with line breaks: the painter would stack its lines over each other in the one line's
    // height.
    for (const QString& form : forms)
        // Advances are fractional: rounded up, as the painter lays the text out.
        if (const QString line = PlainText::oneLine(form); std::ceil(metrics.horizontalAdvance(line)) <= width)
            return line;
    return forms.isEmpty() ? QString() : metrics.elidedText(PlainText::oneLine(forms.last()), mode, width);
}

} // namespace tavrin
