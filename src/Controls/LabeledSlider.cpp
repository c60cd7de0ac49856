/*
 * Puts a title and a horizontal slider in one row and translates between a range of doubles and
 * the slider's whole-number positions. A move by the user goes through valueAt() into m_value and
 * out as valueChanged. setValue() goes the other way through positionFor(), with m_showing raised
 * so that the slider's own signal is ignored.
 */
#include "Controls/LabeledSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace tavrin {

LabeledSlider::LabeledSlider(const QString& title, double minimum, double maximum, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(title, this))
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_value(minimum)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_slider, 0, Qt::AlignVCenter);
    m_slider->setFixedWidth(140);
    m_slider->setRange(0, kSteps);
    m_slider->setSingleStep(kSteps / 100);
    m_slider->setPageStep(kSteps / 10);
    m_slider->setAccessibleName(title);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_showing)
            return;
        m_value = valueAt(position, m_minimum, m_maximum);
        emit valueChanged(m_value);
    });
}

void LabeledSlider::setValue(double value)
{
    // Kept as given, neither rounded to a slider step nor clamped; only the position is.
    m_value = value;
    m_showing = true;
    m_slider->setValue(positionFor(value, m_minimum, m_maximum));
    m_showing = false;
}

int LabeledSlider::positionFor(double value, double minimum, double maximum)
{
    // Written as a negation so that a NaN bound is caught as well as an empty range.
    if (!(maximum > minimum) || !std::isfinite(value))
        return 0;
    const double fraction = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
    return int(std::lround(fraction * kSteps));
}

double LabeledSlider::valueAt(int position, double minimum, double maximum)
{
    if (!(maximum > minimum))
        return minimum;
    const double fraction = std::clamp(double(position) / kSteps, 0.0, 1.0);
    // The last position returns maximum itself, free of rounding; over 0 to 2, position 2500 gives
    // 0.5.
    return position >= kSteps ? maximum : minimum + fraction * (maximum - minimum);
}

} // namespace tavrin
