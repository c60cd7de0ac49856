#pragma once

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace tavrin {

// A live sound meter: one green capsule a level, in order, centred in a row `height` pixels tall. A level of
// 1 fills the height; a bar is never shorter than it is wide (a level of 0 is a dot); levels above 1 are drawn
// at the full height. With fadesAtEdges and at least three bars, the opacity falls linearly from 1 at the
// centre to 0.4 at both ends. A new set of levels is reached linearly over 1/30 s.
class LevelBars : public QWidget {
    Q_OBJECT

public:
    LevelBars(double barWidth, double gap, double height, bool fadesAtEdges, QWidget* parent = nullptr);

    void setLevels(const QList<float>& levels);
    const QList<float>& levels() const { return m_levels; }

    // Opacity of each of count bars.
    static std::vector<double> opacities(int count, bool fadesAtEdges);
    // Height of a bar with level drawn barWidth wide in a row height tall.
    static double barHeight(float level, double barWidth, double height);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_barWidth;
    double m_gap;
    double m_height;
    bool m_fades;
    QList<float> m_levels;
    QList<float> m_from; // the levels shown when the newest set arrived
    QVariantAnimation m_animation; // 0 to 1 from m_from to m_levels
};

} // namespace tavrin
