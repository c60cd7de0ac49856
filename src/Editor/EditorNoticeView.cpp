/*
 * Shows the editor's current notice as a rounded bar that fades in and out, with at most one
 * button whose action depends on the notice's style. Each noticeChanged leads to follow(), which
 * copies the notice into m_shown, sets up the button, measures the bar and starts a fade when one
 * is due. Measuring and painting use that copy, so a notice already gone can still be drawn while
 * it fades. m_presence, from 0 to 1, drives the opacity; once a fade-out reaches 0, the copy is
 * dropped and the bar hidden.
 */
#include "Editor/EditorNoticeView.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Editor/EditorNotices.h"
#include "Support/PlainText.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <cmath>

namespace tavrin {

namespace {

constexpr int kPadding = 14;
constexpr int kSymbol = 20;

} // namespace

EditorNoticeView::EditorNoticeView(EditorNotices* notices, QWidget* parent)
    : QWidget(parent)
    , m_notices(notices)
    , m_button(new QPushButton(this))
    , m_fade(new QGraphicsOpacityEffect(this))
    , m_dismiss(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    m_fade->setOpacity(0);
    setGraphicsEffect(m_fade);
    m_motion.setDuration(kMotionMs);
    connect(&m_motion, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setPresence(value.toDouble()); });
    // Runs at the end of both fades, hence the test: only a fade-out drops the copy and hides.
    // stop() does not emit finished, so an interrupted fade-out keeps the notice shown.
    connect(&m_motion, &QVariantAnimation::finished, this, [this] {
        if (m_presence <= 0) {
            m_shown.reset();
            hide();
        }
    });
    m_button->setCursor(Qt::PointingHandCursor);
    // Escape answers an error as its OK does, anywhere in the window, as it closes the window's other refusals.
    m_dismiss->setContext(Qt::WindowShortcut);
    // Enabled by follow() for an error alone; otherwise it would take Escape from the rest of the
    // window.
    m_dismiss->setEnabled(false);
    connect(m_dismiss, &QShortcut::activated, m_notices, &EditorNotices::dismiss);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Asks for the current notice, not the painted copy, which may be fading out with nothing
        // left to answer.
        const std::optional<EditorNotice>& notice = m_notices->notice();
        if (!notice)
            return;
        switch (notice->style) {
        case EditorNotice::Style::info:
            m_notices->cancel();
            break;
        case EditorNotice::Style::undo:
            m_notices->undo();
            break;
        default:
            m_notices->dismiss();
            break;
        }
    });
    auto* spinner = new QTimer(this);
    spinner->setInterval(80);
    connect(spinner, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make a turn of 960 ms.
        m_spin = (m_spin + 1) % 12;
        update();
    });
    connect(m_notices, &EditorNotices::noticeChanged, this, [this, spinner] {
        follow();
        const std::optional<EditorNotice>& notice = m_notices->notice();
        if (notice && notice->style == EditorNotice::Style::info)
            spinner->start();
        else
            spinner->stop();
    });
    follow();
}

QSize EditorNoticeView::sizeHint() const
{
    if (!m_shown)
        return { 0, kHeight };
    // Measured as the painting elides, in fractional pixels: a width rounded down would elide the last character.
    // As wide as the title and detail need; the stage narrows it only to the room it has.
    const QFontMetricsF title(lookFont(13, QFont::DemiBold));
    const QFontMetricsF detail(lookFont(11));
    // Mirrors textRect(): a title 120.3 wide beside a symbol gives 48 + 121 + 14 = 183, and a
    // button 60 wide makes it 257, which leaves the text exactly 121 again.
    int width = textLeft()
        + int(std::ceil(std::max(title.horizontalAdvance(m_shown->title), detail.horizontalAdvance(m_shown->detail))))
        + kPadding;
    // isHidden() tells the button's own state; isVisible() would be false while the bar itself is
    // hidden, as it is when follow() measures a first notice.
    if (!m_button->isHidden())
        width += m_button->sizeHint().width() + kPadding;
    return { width, kHeight };
}

int EditorNoticeView::textLeft() const
{
    // An undo notice has no symbol: its text starts at the edge.
    return m_shown && m_shown->style == EditorNotice::Style::undo ? kPadding + 2 : kPadding + kSymbol + kPadding;
}

void EditorNoticeView::setPresence(double presence)
{
    m_presence = presence;
    m_fade->setOpacity(presence);
    emit presenceChanged();
}

// Starts from the presence reached so far, so a fade turned round at 0.4 goes on from 0.4 without
// a jump, over the full duration.
void EditorNoticeView::moveTo(double presence, QEasingCurve::Type easing)
{
    m_motion.stop();
    m_motion.setEasingCurve(easing);
    m_motion.setStartValue(m_presence);
    m_motion.setEndValue(presence);
    m_motion.start();
}

void EditorNoticeView::follow()
{
    const std::optional<EditorNotice>& notice = m_notices->notice();
    m_dismiss->setEnabled(notice && notice->style == EditorNotice::Style::error);
    if (!notice) {
        m_button->setEnabled(false);
        // The copy stays for painting until the fade ends. Without a fade the motion is stopped
        // first, or a running one would set the presence again.
        if (m_notices->animatesChange() && isVisible() && m_presence > 0) {
            moveTo(0, QEasingCurve::InCubic);
        } else {
            m_motion.stop();
            m_shown.reset();
            setPresence(0);
            hide();
        }
        return;
    }
    // Worked out before m_shown is overwritten. The same id at full presence is a change in place
    // and starts no motion; a notice that comes during a fade-out turns it round.
    const bool arriving = !m_shown || m_shown->id != notice->id || m_presence < 1;
    m_shown = *notice;
    m_button->setEnabled(true);
    QString text;
    switch (notice->style) {
    case EditorNotice::Style::info:
        if (notice->onCancel)
            text = QStringLiteral("Cancel");
        break;
    case EditorNotice::Style::error:
        text = QStringLiteral("OK");
        break;
    case EditorNotice::Style::undo:
        if (m_notices->offersUndo())
            text = QStringLiteral("Undo Ctrl+Z");
        break;
    case EditorNotice::Style::success:
        break;
    }
    m_button->setText(text);
    // The button's text, visibility and style are settled before the measuring below, since
    // sizeHint() and resizeEvent() depend on them.
    m_button->setHidden(text.isEmpty());
    // Undo is a borderless accent button on a faint accent fill; the others are small standard buttons.
    const QColor accent = Palette::current().accent;
    m_button->setStyleSheet(notice->style == EditorNotice::Style::undo
            ? QStringLiteral("QPushButton { color: %1; font-weight: 600; background: rgba(%2, %3, %4, 46); "
                             "border: none; border-radius: 6px; padding: 5px 10px; }")
                  .arg(accent.name())
                  .arg(accent.red())
                  .arg(accent.green())
                  .arg(accent.blue())
            : QString());
    setToolTip(PlainText::toolTip(
        notice->detail.isEmpty() ? notice->title : notice->title + QLatin1Char('\n') + notice->detail));
    setAccessibleName(notice->title);
    resize(sizeHint());
    // Called by hand because resize() sends no event for an unchanged size and defers it for a
    // hidden widget; the button would keep the place of its former text. The handler does not use
    // its argument.
    resizeEvent(nullptr);
    updateGeometry();
    show();
    update();
    if (arriving)
        moveTo(1, QEasingCurve::OutCubic);
}

void EditorNoticeView::resizeEvent(QResizeEvent*)
{
    const QSize button = m_button->sizeHint();
    m_button->setGeometry(
        width() - kPadding - button.width(), (height() - button.height()) / 2, button.width(), button.height());
}

// Reads the button's place, so resizeEvent() must have run for the current button. A bar too
// narrow for any text gives a width of 0, not a negative one.
QRectF EditorNoticeView::textRect() const
{
    const double right = m_button->isHidden() ? width() - kPadding : m_button->x() - kPadding;
    const double left = textLeft();
    return { left, 0, std::max(0.0, right - left), double(height()) };
}

void EditorNoticeView::paintEvent(QPaintEvent*)
{
    const std::optional<EditorNotice>& notice = m_shown;
    if (!notice)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    // Half a pixel in on each side, so that a stroke one pixel wide, centred on the path, stays
    // inside the widget.
    body.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Metrics::largeRadius, Metrics::largeRadius);
    painter.fillPath(body, CaptureStyle::glass());
    painter.setPen(CaptureStyle::stroke());
    painter.drawPath(body);

    const QRectF symbol(kPadding, (height() - kSymbol) / 2.0, kSymbol, kSymbol);
    switch (notice->style) {
    case EditorNotice::Style::info:
        // Twelve spokes, the newest brightest, turning with the timer.
        for (int i = 0; i < 12; ++i) {
            const double angle = (i * 30.0) * M_PI / 180;
            const QPointF centre = symbol.center();
            QColor spoke = CaptureStyle::primary();
            // Adding 12 keeps the remainder from going negative. With m_spin at 3, spoke 2 gets 11
            // and alpha 1, spoke 3 gets 0 and alpha 0.25; the bright spoke moves on by one with
            // each tick.
            spoke.setAlphaF(0.25 + 0.75 * ((i + 12 - m_spin) % 12) / 11.0);
            painter.setPen(QPen(spoke, 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * 5,
                centre + QPointF(std::cos(angle), std::sin(angle)) * 9);
        }
        break;
    case EditorNotice::Style::success:
        painter.setPen(QPen(CaptureStyle::green(), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawEllipse(symbol.adjusted(1, 1, -1, -1));
        painter.drawPolyline(QPolygonF({ symbol.topLeft() + QPointF(5.5, 10.5), symbol.topLeft() + QPointF(9, 14),
            symbol.topLeft() + QPointF(15, 6.5) }));
        break;
    case EditorNotice::Style::error: {
        QPainterPath triangle;
        triangle.moveTo(symbol.center().x(), symbol.top() + 1);
        triangle.lineTo(symbol.right() - 0.5, symbol.bottom() - 1.5);
        triangle.lineTo(symbol.left() + 0.5, symbol.bottom() - 1.5);
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor(255, 204, 0));
        painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(
            QPointF(symbol.center().x(), symbol.top() + 7), QPointF(symbol.center().x(), symbol.top() + 12));
        painter.drawPoint(QPointF(symbol.center().x(), symbol.top() + 15.5));
        break;
    }
    case EditorNotice::Style::undo:
        break;
    }

    const QRectF text = textRect();
    painter.setPen(CaptureStyle::primary());
    painter.setFont(lookFont(13, QFont::DemiBold));
    // The fonts here must stay the ones sizeHint() measures with, or text given its full width
    // could still be elided.
    const QFontMetricsF title(painter.font());
    const QString titleText = title.elidedText(PlainText::oneLine(notice->title), Qt::ElideRight, text.width());
    if (notice->detail.isEmpty()) {
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, titleText);
        return;
    }
    painter.drawText(QRectF(text.left(), 8, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, titleText);
    painter.setPen(CaptureStyle::secondary());
    painter.setFont(lookFont(11));
    painter.drawText(QRectF(text.left(), 27, text.width(), 17), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(PlainText::oneLine(notice->detail), Qt::ElideRight, text.width()));
}

} // namespace tavrin
