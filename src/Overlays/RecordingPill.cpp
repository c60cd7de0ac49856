/*
 * Draws the recording pill and turns mouse input on it into stop, discard or a drag. The model's
 * elapsedChanged signal feeds the rolling text, and two animations, the text's roll and the dot's
 * pulse, ask for repaints as they advance. Painting, tooltips and presses share the same button
 * rectangles, so what is seen and what reacts stay together. The pill does not close itself: a
 * press on a button just calls the model.
 */
#include "Overlays/RecordingPill.h"

#include "Overlays/FloatingPanel.h"
#include "Overlays/RecordingHUD.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Shell/AppModel.h"
#include "Support/NumberText.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

namespace tavrin {

namespace {

constexpr double kInner = 14; // margin left and right inside the capsule
constexpr double kSpacing = 12;
constexpr double kDot = 10;
constexpr double kButton = 30;

QColor systemRed() { return QColor(255, 59, 48); }

} // namespace

RecordingPill::RecordingPill(AppModel& model)
    : m_model(model)
    , m_pulse(new QVariantAnimation(this))
{
    FloatingPanel::prepare(this);
    setFixedSize(RecordingHUD::pillWidth, RecordingHUD::pillHeight);
    setAccessibleName(QStringLiteral("Recording"));
    setMouseTracking(true);
    QPainterPath capsule;
    // A corner radius of half the height, 24 of 48, makes both ends semicircles; paintEvent draws
    // the same outline.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    FloatingPanel::cutTo(this, QRegion(capsule.toFillPolygon().toPolygon()));
    m_elapsed.setText(elapsedText());
    connect(&model, &AppModel::elapsedChanged, this, [this] {
        m_elapsed.setText(elapsedText());
        update();
    });
    // The roll belongs to the text, which is not a widget, so its steps must trigger the repaint
    // here.
    connect(&m_elapsed.roll(), &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    // The dot fades to 35 % and back, 0.85 s each way, for as long as the pill shows.
    m_pulse->setStartValue(1.0);
    // The low point sits in the middle of one 1700 ms loop, and start and end are equal, so the
    // endless repeat has no jump.
    m_pulse->setKeyValueAt(0.5, 0.35);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1700);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_dotOpacity = value.toDouble();
        // Repaints just the dot, at 14 to 24 across and 19 to 29 down, with one point around it
        // for the antialiased rim, instead of the whole pill many times a second.
        update(QRectF(kInner - 1, (height() - kDot) / 2 - 1, kDot + 2, kDot + 2).toAlignedRect());
    });
    m_pulse->start();
}

QRectF RecordingPill::stopButton() const
{
    // Counted from the right edge past the Discard button: 232 - 14 - 30 - 12 - 30 puts the left
    // side at 146, with (48 - 30) / 2 = 9 above. Hit tests use this whole square, including the
    // corners outside the drawn circle.
    return QRectF(width() - kInner - kButton - kSpacing - kButton, (height() - kButton) / 2, kButton, kButton);
}

QRectF RecordingPill::discardButton() const
{
    return QRectF(width() - kInner - kButton, (height() - kButton) / 2, kButton, kButton);
}

QString RecordingPill::elapsedText() const
{
    return NumberText::timecode(m_model.elapsed());
}

void RecordingPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FloatingPanel::clear(painter, rect());

    const QRectF body = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
    painter.fillPath(capsule, Glass::fill(QColor(0, 0, 0, 209)));
    QPainterPath border;
    // Inset by half a point so that the one-point pen, centred on the path, stays within the
    // capsule instead of being cut at the widget's edge.
    border.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), body.height() / 2 - 0.5, body.height() / 2 - 0.5);
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter.drawPath(border);

    QColor dot = systemRed();
    dot.setAlphaF(float(m_dotOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(kInner, (height() - kDot) / 2, kDot, kDot));

    QFont digits = lookFont(15, QFont::Medium);
    // A fixed-width face keeps the digits from shifting as the time changes; the hint steers font
    // matching if the named family is not installed.
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("DejaVu Sans Mono"));
    painter.setFont(digits);
    painter.setPen(Qt::white);
    // The text starts at 14 + 10 + 12 = 36 and ends at the Stop button's left side, 146, leaving
    // it 110 points.
    const double textLeft = kInner + kDot + kSpacing;
    m_elapsed.paint(painter, QRectF(textLeft, 0, stopButton().left() - textLeft, height()));

    painter.setPen(Qt::NoPen);
    painter.setBrush(systemRed());
    painter.drawEllipse(stopButton());
    painter.setBrush(QColor(255, 255, 255, 31));
    painter.drawEllipse(discardButton());
    const double dpr = devicePixelRatioF();
    const auto centred = [](const QRectF& button, int side) {
        // The conversion to int drops the fraction: the 13-point stop icon around centre 161 would
        // start at 154.5 and is drawn from 154.
        return QRect(int(button.center().x() - side / 2.0), int(button.center().y() - side / 2.0), side, side);
    };
    painter.drawPixmap(centred(stopButton(), 13), Icons::tinted(QStringLiteral("stop.fill"), Qt::white, 13, dpr));
    painter.drawPixmap(centred(discardButton(), 12),
        Icons::tinted(QStringLiteral("trash"), QColor(255, 255, 255, 217), 12, dpr));
}

bool RecordingPill::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (stopButton().contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Stop and open the editor"), this);
        else if (discardButton().contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Discard this recording"), this);
        else
            QToolTip::hideText();
        // Handled in both cases, so QWidget's own tooltip handling does not run for the pill.
        return true;
    }
    return QWidget::event(event);
}

void RecordingPill::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Buttons act on the press, not the release, and are tested before the drag so that pressing
    // one never starts moving the pill.
    if (stopButton().contains(event->position())) {
        m_model.stopRecording();
    } else if (discardButton().contains(event->position())) {
        m_model.cancelRecording();
    } else {
        m_drag.press(this, event);
    }
}

void RecordingPill::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(this, event);
}

void RecordingPill::mouseReleaseEvent(QMouseEvent*)
{
    m_drag.release();
}

} // namespace tavrin
