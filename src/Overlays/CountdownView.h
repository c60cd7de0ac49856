#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tavrin {

// The countdown panel's content: the number in large white type on a dark rounded square of 168 points in a
// 200-point window (the margin holds its shadow). A new number grows from the centre and fades in.
class CountdownView : public QWidget {
public:
    explicit CountdownView(int value);

    int value() const { return m_value; }
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_value;
    double m_appear = 1; // 0 to 1: how far the newest number has grown in
    QVariantAnimation* m_transition;
};

} // namespace tavrin
