/*
 * Draws a row of rounded bars whose heights glide from one set of levels to the next. setLevels()
 * freezes what is on screen into m_from, stores the new target in m_levels and restarts the
 * animation, whose ticks only ask for a repaint. paintEvent() then blends the two lists by the
 * animation's current value.
 */
#include "Controls/LevelBars.h"

#include "Controls/Look.h"

#include <QPainter>

#include <cmath>

namespace tavrin {

LevelBars::LevelBars(double barWidth, double gap, double height, bool fadesAtEdges, QWidget* parent)
    : QWidget(parent)
    , m_barWidth(barWidth)
    , m_gap(gap)
    , m_height(height)
    , m_fades(fadesAtEdges)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation.setDuration(33);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void LevelBars::setLevels(const QList<float>& levels)
{
    // An unchanged set must not restart an animation under way.
    if (levels == m_levels)
        return;
    // Where an animation was under way, the next one starts from what is on screen.
    const double t = m_animation.state() == QAbstractAnimation::Running ? m_animation.currentValue().toDouble() : 1;
    QList<float> shown = m_levels;
    // The same blend as in paintEvent(): from 0.2 towards 0.6 at t = 0.5 gives 0.4. Bars without
    // an entry in m_from keep their m_levels value, as they are drawn.
    for (qsizetype i = 0; i < shown.size() && i < m_from.size(); ++i)
        shown[i] = m_from[i] + (m_levels[i] - m_from[i]) * float(t);
    m_from = shown;
    const bool sizeChanged = levels.size() != m_levels.size();
    m_levels = levels;
    if (sizeChanged)
        updateGeometry();
    // start() does nothing on a running animation, so it is stopped first to begin again at 0.
    m_animation.stop();
    m_animation.start();
}

std::vector<double> LevelBars::opacities(int count, bool fadesAtEdges)
{
    std::vector<double> result(size_t(std::max(count, 0)), 1.0);
    if (!fadesAtEdges || count < 3)
        return result;
    // Five bars have their middle at 2 and get 0.4, 0.7, 1, 0.7, 0.4. A single bar would divide by
    // zero here, hence the return above.
    const double middle = (count - 1) / 2.0;
    for (int i = 0; i < count; ++i)
        result[size_t(i)] = 1 - 0.6 * std::abs(i - middle) / middle;
    return result;
}

double LevelBars::barHeight(float level, double barWidth, double height)
{
    return std::max(barWidth, height * double(level));
}

QSize LevelBars::sizeHint() const
{
    const qsizetype n = m_levels.size();
    // With no bars the number of gaps is held at 0 instead of -1.
    return { int(std::ceil(n * m_barWidth + std::max<qsizetype>(n - 1, 0) * m_gap)), int(std::ceil(m_height)) };
}

void LevelBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double t = m_animation.state() == QAbstractAnimation::Running ? m_animation.currentValue().toDouble() : 1;
    const std::vector<double> alpha = opacities(int(m_levels.size()), m_fades);
    const double top = (height() - m_height) / 2;
    for (qsizetype i = 0; i < m_levels.size(); ++i) {
        const float from = i < m_from.size() ? m_from[i] : m_levels[i];
        const float level = from + (m_levels[i] - from) * float(t);
        const double bar = std::min(barHeight(level, m_barWidth, m_height), m_height);
        QColor color = CaptureStyle::green();
        color.setAlphaF(float(alpha[size_t(i)]));
        painter.setBrush(color);
        const QRectF rect(i * (m_barWidth + m_gap), top + (m_height - bar) / 2, m_barWidth, bar);
        painter.drawRoundedRect(rect, m_barWidth / 2, m_barWidth / 2);
    }
}

} // namespace tavrin
