#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace tavrin {

// The titled slider row of the inspectors: the title, a flexible space, and a continuous slider 140 pixels
// wide over [minimum, maximum]. Moving the slider (mouse or keys) emits valueChanged with every intermediate
// value, always inside the range; setValue shows a value without emitting (so a model that sets it back
// never loops) and the row never changes the value by itself.
class LabeledSlider : public QWidget {
    Q_OBJECT

public:
    // The slider's integer positions over the range: fine enough to be continuous to a person.
    static constexpr int kSteps = 10000;

    LabeledSlider(const QString& title, double minimum, double maximum, QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    QSlider* slider() const { return m_slider; }

    // The slider position showing value (clamped into the range), and the value at a position.
    static int positionFor(double value, double minimum, double maximum);
    static double valueAt(int position, double minimum, double maximum);

signals:
    void valueChanged(double value);

private:
    QLabel* m_label;
    QSlider* m_slider;
    double m_minimum;
    double m_maximum;
    double m_value;
    bool m_showing = false; // setValue is moving the slider
};

} // namespace tavrin
