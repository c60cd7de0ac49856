#include "ExportDialog/QuickExportWidget.h"

#include "Controls/ColourMix.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "ExportDialog/QuickExportCard.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewView.h"
#include "Project/SoundLoss.h"
#include "Support/PlainText.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin {

namespace {

using Kind = QuickExportModel::State::Kind;

constexpr double kCardRadius = 13;
constexpr double kRingRadius = 15;
constexpr int kRingOutset = 4;
constexpr int kTopRow = 33; // the close dot and its 10-pixel padding
constexpr int kFooterHeight = 44;
constexpr int kButtonHeight = 40;
constexpr int kGridGap = 10;
constexpr int kSmallButtonWidth = 118;
// Two small buttons and the gap between them, 118 + 10 + 118, so that the wide button below lines
// up with both outer edges. Change the three together.
constexpr int kWideButtonWidth = 246;
constexpr int kProgressWidth = 180;
constexpr int kSettingsSize = 26;
constexpr int kLossLeft = 31; // right of the close dot

const QColor kCloseRed = QColor::fromRgbF(1.0f, 0.37f, 0.34f);

QColor white(double alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

QColor black(double alpha)
{
    QColor color(Qt::black);
    color.setAlphaF(float(alpha));
    return color;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont titleFont()
{
    return lookFont(13, QFont::DemiBold);
}
QFont smallFont()
{
    return lookFont(11.5);
}
QFont captionFont()
{
    return lookFont(12);
}
QFont buttonFont()
{
    return lookFont(13, QFont::Medium);
}

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The callout's two lines and their fonts.
const QString kCalloutTitle = QStringLiteral("Your recording is ready");
const QString kCalloutText = QStringLiteral("Save or copy it right here, or open it in the editor.");

// The terms mirror paintCallout(): 14 pixels of inset, a 16-pixel icon, a gap of 8, the wider of
// the two lines, 14 again; in height 9, the title, 1, the text, 9. Both sums are rounded up so
// that the fractional font widths do not cut the last letter.
QSize calloutSize()
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF text(smallFont());
    const double textWidth = std::max(title.horizontalAdvance(kCalloutTitle), text.horizontalAdvance(kCalloutText));
    return { int(std::ceil(14 + 16 + 8 + textWidth + 14)), int(std::ceil(9 + title.height() + 1 + text.height() + 9)) };
}

// The badge's text and look for a result state.
struct Badge {
    QString text;
    QString symbol;
    QColor tint;
};

// Only finished and failed have a badge. The painting code dereferences the result without a test,
// and may do so because it asks from within those two states.
std::optional<Badge> badgeFor(const QuickExportModel::State& state)
{
    if (state.kind == Kind::finished)
        return Badge { state.message, QStringLiteral("checkmark.circle.fill"), Palette::current().green };
    if (state.kind == Kind::failed)
        return Badge { state.message, QStringLiteral("exclamationmark.triangle.fill"), Palette::current().orange };
    return std::nullopt;
}

// A failure's sentence in lines: whole words where they fit, a word longer than a line (a folder's path) broken
// where it must. The font steps down from the badge's 13 pixels to 10 until the lines fit the height; where even
// that does not hold them, the last line that fits ends with an ellipsis (the tooltip holds the whole sentence).
struct WrappedText {
    QFont font;
    QStringList lines;
    int lineHeight = 0;
};

WrappedText wrapped(const QString& text, int width, int height)
{
    WrappedText result;
    for (int pixels = 13; pixels >= 10; --pixels) {
        // Each size starts again with an empty list, since the lines broken for a larger font do
        // not hold for a smaller one. After the loop the result holds the 10-pixel attempt, which
        // the ellipsis step below works on.
        result = { lookFont(pixels, QFont::Medium), {}, 0 };
        const QFontMetrics metrics(result.font);
        result.lineHeight = metrics.lineSpacing();
        QTextLayout layout(text, result.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The length of a QTextLine takes in the spaces at its end, so the lines put together
            // give the sentence back unchanged. The join with an empty separator further down
            // relies on that.
            result.lines.append(text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (int(result.lines.size()) * result.lineHeight <= height)
            return result;
    }
    // With a height of 45 and lines of 12 pixels, 3 lines fit: two stay as they are, and the third
    // gets all the remaining text, cut with an ellipsis. The inner max keeps the division from a
    // zero line height; the outer one leaves one line even where the height holds none.
    const int fits = std::max(1, height / std::max(result.lineHeight, 1));
    const QString rest = QStringList(result.lines.mid(fits - 1)).join(QString());
    result.lines = result.lines.mid(0, fits - 1);
    result.lines.append(QFontMetrics(result.font).elidedText(rest, Qt::ElideRight, width));
    return result;
}

// The failure badge between the top row and the footer: as wide as the card allows, as high as its lines.
constexpr int kBadgeInsetX = 14;
constexpr int kBadgeInsetY = 9;
constexpr int kBadgeSymbol = 22; // the warning sign and its gap
constexpr int kBadgeDismiss = 16; // the cross at the right and its gap

struct FailureBadge {
    QRect rect;
    WrappedText text;
};

// On a card of 300 by 200 the badge is 280 wide, its text 280 - 28 - 22 - 16 = 214, and it may
// reach from y 33 to 152. Two lines of 16 pixels make it 50 high; the middle is at 94, so it
// starts at 69. Both the click area and the painting call this function, so they agree on the
// wrapping.
FailureBadge failureBadge(const QString& message, QSize card)
{
    const int top = kTopRow;
    const int bottom = card.height() - kFooterHeight - 4;
    const int width = card.width() - 20;
    const int textWidth = width - 2 * kBadgeInsetX - kBadgeSymbol - kBadgeDismiss;
    WrappedText text = wrapped(message, textWidth, bottom - top - 2 * kBadgeInsetY);
    const int height = int(text.lines.size()) * text.lineHeight + 2 * kBadgeInsetY;
    const int middleY = (kTopRow + card.height() - kFooterHeight) / 2;
    // std::clamp needs a lower bound that is not above the upper one. The inner max keeps that
    // true for a badge taller than the room, which then starts at the top row.
    const int y = std::clamp(middleY - height / 2, top, std::max(top, bottom - height));
    return { QRect((card.width() - width) / 2, y, width, std::max(height, 34)), std::move(text) };
}

// The capsule of a finished export: 34 pixels high around middleY and at most 10 pixels from each
// side of the card. A message too long for that width is elided when it is painted, with the same
// 14-pixel insets and the 16 + 6 of the symbol.
QRect badgeRect(const QString& text, QSize card, int middleY)
{
    // A little slack beside the text's own width keeps a short message whole.
    const QFontMetricsF metrics(buttonFont());
    const int width
        = std::min(card.width() - 20, 14 + 16 + 6 + int(std::ceil(metrics.horizontalAdvance(text))) + 4 + 14);
    return { (card.width() - width) / 2, middleY - 17, width, 34 };
}

// What each control is called: its title where it shows one, else its help text (tooltip). Assistive technology
// reads the same words.
struct ControlText {
    QString title;
    QString help;
};

ControlText textOf(QuickExportWidget::Control control)
{
    using Control = QuickExportWidget::Control;
    switch (control) {
    case Control::close:
        return { {}, QStringLiteral("Discard this preview") };
    case Control::settings:
        return { {}, QStringLiteral("Quick export settings") };
    case Control::save:
        return { QStringLiteral("Save…"), {} };
    case Control::copy:
        return { QStringLiteral("Copy"), {} };
    case Control::edit:
        return { QStringLiteral("Edit"), {} };
    case Control::cancel:
        return { QStringLiteral("Cancel"), {} };
    case Control::failure:
        return {}; // the failure's own sentence
    }
    return {};
}

// The controls' values also index m_buttons, whose size is the length of this list, so each value
// must be listed and lie below that length. The order counts for hit testing too: controlAt()
// returns the first control that contains the point.
constexpr QuickExportWidget::Control kControls[] = { QuickExportWidget::Control::close,
    QuickExportWidget::Control::settings, QuickExportWidget::Control::save, QuickExportWidget::Control::copy,
    QuickExportWidget::Control::edit, QuickExportWidget::Control::cancel, QuickExportWidget::Control::failure };

// One string for measuring and for drawing: controlPlace() sizes the cancel area from it and
// paintControls() writes it there.
const QString kCancel = textOf(QuickExportWidget::Control::cancel).title;

// A painted control's stand-in for assistive technology: a real button over the control's place that paints
// nothing and lets the pointer through to the card layer, which draws the control and takes its clicks. Pressing
// it (the accessible press action) clicks it, which runs the control's action as a click on the card does.
class ControlButton : public QAbstractButton {
public:
    ControlButton(QuickExportWidget::Control control, QWidget* parent)
        : QAbstractButton(parent)
    {
        const ControlText text = textOf(control);
        setText(text.title);
        setToolTip(text.help);
        // A control drawn as a bare symbol has no title, so its help text becomes the name; the
        // others are named by their title.
        setAccessibleName(text.help.isEmpty() ? text.title : text.help);
        setFocusPolicy(Qt::NoFocus); // the panel never takes focus
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { }
};

} // namespace

// The card's top layer: the border, and over the picture the dimming and the controls, with their pointer
// tracking, clicks and the drag that moves the window.
class QuickExportWidget::CardLayer : public QWidget {
public:
    explicit CardLayer(QuickExportWidget& owner)
        : QWidget(&owner)
        , m_owner(owner)
        , m_loss(SoundLoss::describe(owner.m_model.project()))
    {
        // Without tracking, Qt sends move events only while a button is held, and the control
        // under a freely moving pointer would not light up.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        for (Control control : kControls) {
            auto* button = new ControlButton(control, this);
            connect(button, &QAbstractButton::clicked, this, [this, control] { activate(control); });
            m_buttons[std::size_t(control)] = button;
        }
        placeButtons();
    }

    // The control's rectangle in this layer; nothing while it does not show.
    std::optional<QRect> controlArea(Control control) const
    {
        // This is the pointer's view of the controls: on an idle card without hover or
        // introduction nothing can be hit, so a press there starts a drag. placeButtons() asks
        // controlPlace() directly and is not bound by this.
        if (!m_owner.showsControls())
            return std::nullopt;
        return controlPlace(control);
    }

    // The stand-ins follow the controls the state offers, whether or not the pointer has faded them in: a person
    // who cannot point reaches them all the same.
    void placeButtons()
    {
        // The failure's stand-in reads the whole sentence; pressing it dismisses the failure.
        const QuickExportModel::State& state = m_owner.m_model.state();
        const QString failure = state.kind == Kind::failed ? state.message : QString();
        button(Control::failure)->setToolTip(PlainText::toolTip(failure));
        button(Control::failure)->setAccessibleName(failure);
        button(Control::failure)->setAccessibleDescription(failure.isEmpty() ? QString() : QStringLiteral("Dismiss"));
        const bool offered = m_owner.m_model.state().kind != Kind::rendering;
        for (Control control : kControls) {
            QAbstractButton* button = m_buttons[std::size_t(control)];
            const std::optional<QRect> place = offered ? controlPlace(control) : std::nullopt;
            if (place)
                button->setGeometry(*place);
            // Hidden and disabled together: QAbstractButton ignores a click while disabled, so a
            // press action arriving after the state moved on does not run the control's action.
            button->setEnabled(place.has_value());
            button->setVisible(place.has_value());
        }
    }

    QAbstractButton* button(Control control) const { return m_buttons[std::size_t(control)]; }

protected:
    void resizeEvent(QResizeEvent*) override { placeButtons(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect());
        const QPainterPath shape = rounded(card, kCardRadius);
        painter.setClipPath(shape);
        const double opacity = m_owner.m_controlsOpacity;
        if (opacity > 0) {
            painter.setOpacity(opacity);
            painter.fillRect(card, black(0.58));
            paintControls(painter);
            painter.setOpacity(1);
        }
        // Drawn after the opacity is back at 1, so the strip does not take part in the controls'
        // fade, and on top of the dimming, so it is not darkened by it.
        paintLoss(painter);
        painter.setClipping(false);
        painter.setPen(QPen(white(0.14), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel line lies half on each side of its path. Moving the path in by 0.5, and the
        // radius with it, keeps the whole line inside the layer, where it would otherwise lose its
        // outer half.
        painter.drawPath(rounded(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5));
    }

    void enterEvent(QEnterEvent*) override
    {
        // The hover is recorded before the hook runs. Nothing here clears m_introducing, so the
        // hook is called at each entry while the introduction shows, and has to bear being called
        // more than once.
        m_owner.setHovering(true);
        if (m_owner.m_introducing && m_owner.m_hooks.introduced)
            m_owner.m_hooks.introduced();
    }
    void leaveEvent(QEvent*) override
    {
        // Cleared first, so that the repaint which setHovering() brings about no longer shows a
        // control lit.
        m_hovered.reset();
        m_owner.setHovering(false);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const std::optional<Control> over = controlAt(event->position().toPoint());
        // Repaints only when the pointer crosses from one control to another or to none; moves
        // within a control cost nothing.
        if (over != m_hovered) {
            m_hovered = over;
            update();
        }
        // The offset is where in the window the drag began. Pressed at (500, 400) with the window
        // at (450, 300) it is (50, 100); a move to (520, 410) puts the window at (470, 310).
        // Global coordinates are needed, as local ones shift with the window being dragged.
        if (m_dragOffset && (event->buttons() & Qt::LeftButton))
            window()->move(event->globalPosition().toPoint() - *m_dragOffset);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A left press either arms a control or starts a drag, not both, so sliding off a button
        // does not move the window.
        m_pressed = controlAt(event->position().toPoint());
        if (!m_pressed)
            m_dragOffset = event->globalPosition().toPoint() - window()->pos();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_dragOffset.reset();
        // The pressed control is taken out and cleared before activate(), after which the layer
        // may be gone. The action runs only where the release lands on the control that was
        // pressed; sliding off it first calls it off.
        const std::optional<Control> pressed = std::exchange(m_pressed, std::nullopt);
        if (pressed && event->button() == Qt::LeftButton && controlAt(event->position().toPoint()) == pressed)
            activate(*pressed);
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const std::optional<Control> over = controlAt(help->pos());
            QString tip = over ? button(*over)->toolTip() : QString();
            // lossRect() has a value exactly when m_loss has, so the test of m_loss covers the
            // dereference. A control under the pointer goes first.
            if (!over && m_loss && lossRect()->contains(help->pos()))
                tip = PlainText::toolTip(m_loss->title + QLatin1Char('\n') + m_loss->detail);
            if (!tip.isEmpty())
                QToolTip::showText(help->globalPos(), tip, this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    // Where the control sits in this layer while the state offers it.
    std::optional<QRect> controlPlace(Control control) const
    {
        // For a card of 300 by 200 the middle between top row and footer is 94, the left edge 27
        // and the grid's top 94 - 45 = 49. Save then sits at (27, 49), Copy at (155, 49) and Edit
        // at (27, 99). paintControls() computes the same middle for what it draws around these
        // places, so the two formulas must change together.
        const QSize card = size();
        const int middleY = (kTopRow + card.height() - kFooterHeight) / 2;
        const int left = (card.width() - kWideButtonWidth) / 2;
        const int gridTop = middleY - (2 * kButtonHeight + kGridGap) / 2;
        const Kind kind = m_owner.m_model.state().kind;
        switch (control) {
        case Control::close:
            return QRect(10, 10, 13, 13);
        case Control::settings:
            // The 9 pixels centre the button in the footer: 9 + 26 + 9 = 44. On a card of 300 by
            // 200 it starts at (262, 165).
            return QRect(
                card.width() - 12 - kSettingsSize, card.height() - kFooterHeight + 9, kSettingsSize, kSettingsSize);
        case Control::save:
            return kind == Kind::idle ? std::optional(QRect(left, gridTop, kSmallButtonWidth, kButtonHeight))
                                      : std::nullopt;
        case Control::copy:
            return kind == Kind::idle
                ? std::optional(QRect(left + kSmallButtonWidth + kGridGap, gridTop, kSmallButtonWidth, kButtonHeight))
                : std::nullopt;
        case Control::edit:
            return kind == Kind::idle
                ? std::optional(QRect(left, gridTop + kButtonHeight + kGridGap, kWideButtonWidth, kButtonHeight))
                : std::nullopt;
        case Control::cancel: {
            if (kind != Kind::exporting)
                return std::nullopt;
            const int width = QFontMetrics(captionFont()).horizontalAdvance(kCancel) + 12;
            return QRect((card.width() - width) / 2, middleY + 10, width, 18);
        }
        case Control::failure:
            if (kind != Kind::failed)
                return std::nullopt;
            // Wraps the sentence anew on each call, also for each pointer move over a failed card.
            // In return the area that answers is exactly the badge that is painted.
            return failureBadge(m_owner.m_model.state().message, card).rect;
        }
        return std::nullopt;
    }

    std::optional<Control> controlAt(QPoint point) const
    {
        // Works on controlArea(), so a control that does not show to the pointer cannot be pressed
        // by it either.
        for (Control control : kControls) {
            const std::optional<QRect> area = controlArea(control);
            // The close dot answers a little around its 13 pixels.
            if (area && (control == Control::close ? area->adjusted(-4, -4, 4, 4) : *area).contains(point))
                return control;
        }
        return std::nullopt;
    }

    // The hooks may take the widget away: nothing of this layer is touched after one ran.
    void activate(Control control)
    {
        QuickExportModel& model = m_owner.m_model;
        // A copy, not a reference: a hook that destroys the widget destroys its m_hooks as well,
        // and the function being run must outlive that.
        const QuickExportWidgetHooks hooks = m_owner.m_hooks;
        switch (control) {
        case Control::close:
            if (hooks.dismiss)
                hooks.dismiss();
            return;
        case Control::edit:
            if (hooks.edit)
                hooks.edit();
            return;
        case Control::settings:
            if (hooks.showSettings)
                hooks.showSettings();
            return;
        case Control::save:
            // The panel stands over the widget's own window, where the user asked for it.
            model.save(m_owner.window());
            return;
        case Control::copy:
            model.copy();
            return;
        case Control::cancel:
            model.cancelExport();
            return;
        case Control::failure:
            model.dismissFailure();
            return;
        }
    }

    void paintControls(QPainter& painter) const
    {
        const QuickExportModel::State& state = m_owner.m_model.state();
        const QSize card = size();
        const int middleY = (kTopRow + card.height() - kFooterHeight) / 2;

        // The close dot, with its cross under the pointer.
        const QRectF dot = QRectF(*controlArea(Control::close));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCloseRed);
        painter.drawEllipse(dot);
        if (m_hovered == Control::close) {
            painter.setPen(QPen(black(0.55), 1.6, Qt::SolidLine, Qt::RoundCap));
            const QRectF cross = dot.adjusted(4, 4, -4, -4);
            painter.drawLine(cross.topLeft(), cross.bottomRight());
            painter.drawLine(cross.topRight(), cross.bottomLeft());
        }

        switch (state.kind) {
        case Kind::idle:
            paintButton(painter, Control::save, QStringLiteral("square.and.arrow.down"));
            paintButton(painter, Control::copy, QStringLiteral("doc.on.clipboard"));
            paintButton(painter, Control::edit, QStringLiteral("scribble.variable"));
            break;
        case Kind::exporting: {
            // The export's three rows stand around the middle: the bar 22 pixels above it, the
            // stage and percentage 10 above, Cancel 10 below, as controlPlace() has it. With the
            // middle at 94 they start at 72, 84 and 104.
            const QRectF track((card.width() - kProgressWidth) / 2.0, middleY - 22, kProgressWidth, 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(white(0.25));
            painter.drawRoundedRect(track, 2, 2);
            painter.setBrush(Qt::white);
            // The filled part of the track: a fraction of 0.25 gives 45 of the 180 pixels. The
            // clamp keeps a fraction outside 0 to 1 from drawing past the track or backwards.
            painter.drawRoundedRect(
                QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(state.fraction, 0.0, 1.0), 4)), 2, 2);
            painter.setFont(captionFont());
            const QFontMetrics metrics(captionFont());
            const QString percent = percentText(state.fraction);
            const int stageWidth = metrics.horizontalAdvance(state.stage);
            // Stage and percentage are centred as one group with 6 pixels between them, by drawing
            // both into the same rectangle, one aligned left and one right. With widths of 60 and
            // 24 the group is 90 wide and starts at 105 on a 300-pixel card.
            const int lineWidth = stageWidth + 6 + metrics.horizontalAdvance(percent);
            const int lineLeft = (card.width() - lineWidth) / 2;
            const QRect line(lineLeft, middleY - 10, lineWidth, metrics.height());
            painter.setPen(Qt::white);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, state.stage);
            painter.setPen(white(0.62));
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, percent);
            painter.setPen(white(0.7));
            painter.drawText(*controlArea(Control::cancel), Qt::AlignCenter, kCancel);
            break;
        }
        case Kind::failed:
            paintFailure(painter, state.message);
            break;
        case Kind::finished: {
            const Badge badge = *badgeFor(state);
            const QRectF capsule = QRectF(badgeRect(badge.text, card, middleY));
            painter.setPen(QPen(withAlpha(badge.tint, 0.5), 1));
            painter.setBrush(withAlpha(badge.tint, 0.28));
            painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), 16.5, 16.5);
            // The inset of 9 leaves 34 - 18 = 16 pixels, the symbol's height; the text starts 22
            // further right, after the symbol's 16 and a gap of 6. badgeRect() reserves the same
            // amounts.
            const QRect inner = capsule.toRect().adjusted(14, 9, -14, -9);
            painter.drawPixmap(QRect(inner.left(), inner.center().y() - 8, 16, 16),
                Icons::tinted(badge.symbol, Qt::white, 16, devicePixelRatioF()));
            painter.setPen(Qt::white);
            painter.setFont(buttonFont());
            painter.drawText(inner.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(buttonFont()).elidedText(badge.text, Qt::ElideRight, inner.width() - 22));
            break;
        }
        case Kind::rendering:
            break;
        }
        paintFooter(painter);
    }

    // The failure's sentence wrapped on an orange badge with the warning sign before its first line and, at the
    // right, the cross that says a click takes it away.
    void paintFailure(QPainter& painter, const QString& message) const
    {
        const Badge badge = *badgeFor(m_owner.m_model.state());
        const FailureBadge failure = failureBadge(message, size());
        const QRectF area = QRectF(failure.rect);
        // A single line makes a capsule with nearly half-round ends; a taller badge keeps this
        // radius instead of growing ever rounder.
        const double radius = std::min(area.height() / 2, 16.5);
        painter.setPen(QPen(withAlpha(badge.tint, m_hovered == Control::failure ? 0.8 : 0.5), 1));
        painter.setBrush(withAlpha(badge.tint, 0.28));
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        const QRect inner = failure.rect.adjusted(kBadgeInsetX, kBadgeInsetY, -kBadgeInsetX, -kBadgeInsetY);
        const int lineHeight = failure.text.lineHeight;
        // Both symbols are centred on the first line, not on the badge, so they stay beside the
        // start of the sentence when it wraps.
        const int firstMiddle = inner.top() + lineHeight / 2;
        painter.drawPixmap(QRect(inner.left(), firstMiddle - 8, 16, 16),
            Icons::tinted(badge.symbol, Qt::white, 16, devicePixelRatioF()));
        // right() of a QRect is its last column, not the one after it, so starting 9 to the left
        // makes the 10-pixel cross end exactly at the inner edge.
        painter.drawPixmap(QRect(inner.right() - 9, firstMiddle - 5, 10, 10),
            Icons::tinted(QStringLiteral("xmark"), white(0.8), 10, devicePixelRatioF()));
        painter.setPen(Qt::white);
        painter.setFont(failure.text.font);
        const int left = inner.left() + kBadgeSymbol;
        // Must come to the width failureBadge() wrapped the lines for, 214 on a 300-pixel card;
        // anything narrower would cut them, since they are drawn without wrapping again.
        const int width = inner.width() - kBadgeSymbol - kBadgeDismiss;
        for (int i = 0; i < failure.text.lines.size(); ++i)
            painter.drawText(QRect(left, inner.top() + i * lineHeight, width, lineHeight),
                Qt::AlignLeft | Qt::AlignVCenter, failure.text.lines[i]);
    }

    // Where the recording's sound was interrupted, in a strip at the top that shows whether or not the controls do,
    // so that one who saves from here knows it too: one line, shrinking to 85 % before it is cut; the whole
    // sentence is its tooltip.
    std::optional<QRect> lossRect() const
    {
        if (!m_loss)
            return std::nullopt;
        return QRect(kLossLeft, 8, width() - kLossLeft - 8, 20);
    }

    void paintLoss(QPainter& painter) const
    {
        const std::optional<QRect> area = lossRect();
        if (!area)
            return;
        const QColor warning = Palette::current().orange;
        painter.setPen(QPen(withAlpha(warning, 0.7), 1));
        painter.setBrush(black(0.72));
        painter.drawRoundedRect(QRectF(*area).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        const QRect inner = area->adjusted(7, 0, -8, 0);
        painter.drawPixmap(QRect(inner.left(), inner.center().y() - 6, 13, 13),
            Icons::tinted(QStringLiteral("exclamationmark.triangle.fill"), warning, 13, devicePixelRatioF()));
        const QRect text = inner.adjusted(18, 0, 0, 0);
        QFont font = smallFont();
        const double natural = QFontMetricsF(font).horizontalAdvance(m_loss->line);
        // The size shrinks in proportion, in whole pixels: a line of 250 in a room of 228 gives
        // 11.5 * 228 / 250 = 10.49, so 10. The smallest size is 9 (9.775 rounded down); text still
        // too wide at that size is elided below.
        if (natural > text.width())
            font.setPixelSize(std::max(int(std::floor(11.5 * 0.85)), int(std::floor(11.5 * text.width() / natural))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(m_loss->line, Qt::ElideRight, text.width()));
    }

    void paintButton(QPainter& painter, Control control, const QString& symbol) const
    {
        const QRect area = *controlArea(control);
        const QString title = button(control)->text();
        // Opaque, so that no text of the recording shows through the label: the shade white at 16 % (26 % under the
        // pointer) gives over black.
        painter.setPen(Qt::NoPen);
        painter.setBrush(mix(Qt::black, Qt::white, m_hovered == control ? 0.26 : 0.16));
        painter.drawRoundedRect(QRectF(area), 10, 10);
        const QFontMetrics metrics(buttonFont());
        // Symbol, gap and title are centred as a group. A title of 30 pixels makes it 53 wide,
        // which starts 32 pixels into a small button of 118; the title follows 23 further on, the
        // 16 and 7 of this sum.
        const int width = 16 + 7 + metrics.horizontalAdvance(title);
        const int left = area.left() + (area.width() - width) / 2;
        painter.drawPixmap(
            QRect(left, area.center().y() - 7, 16, 16), Icons::tinted(symbol, Qt::white, 16, devicePixelRatioF()));
        painter.setPen(Qt::white);
        painter.setFont(buttonFont());
        painter.drawText(
            QRect(left + 23, area.top(), width - 23, area.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    }

    // The summary on one line, shrinking down to 85 % of its size before it is cut, and the settings button.
    void paintFooter(QPainter& painter) const
    {
        const QRect footer(0, height() - kFooterHeight, width(), kFooterHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(black(0.42));
        painter.drawRect(footer);
        const QRect settings = *controlArea(Control::settings);
        // Starts 12 pixels from the left and ends 8 before the settings button: 262 - 20 = 242 on
        // a 300-pixel card. The summary shrinks within it by the same rule and to the same least
        // size as the line in paintLoss().
        const QRect text(12, footer.top(), settings.left() - 8 - 12, footer.height());
        const QString summary = m_owner.m_model.summary();
        QFont font = smallFont();
        const double natural = QFontMetricsF(font).horizontalAdvance(summary);
        if (natural > text.width())
            font.setPixelSize(std::max(int(std::floor(11.5 * 0.85)), int(std::floor(11.5 * text.width() / natural))));
        painter.setFont(font);
        painter.setPen(white(0.82));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(summary, Qt::ElideRight, text.width()));
        painter.setBrush(white(m_hovered == Control::settings ? 0.22 : 0.14));
        painter.drawEllipse(QRectF(settings));
        // center() of a 26-pixel QRect rounds down to 12 pixels from its left, so 5 less leaves 7
        // pixels on each side of the 12-pixel symbol.
        painter.drawPixmap(QRect(settings.center().x() - 5, settings.center().y() - 5, 12, 12),
            Icons::tinted(QStringLiteral("gearshape.fill"), white(0.8), 12, devicePixelRatioF()));
    }

    QuickExportWidget& m_owner;
    const std::optional<SoundLoss::Text> m_loss; // what the recording lost, told at the top
    // Indexed by the control's value. Qt's parent relation owns the buttons, so nothing here
    // deletes them.
    std::array<QAbstractButton*, std::size(kControls)> m_buttons {};
    std::optional<Control> m_hovered;
    // The control a left press landed on, held until the next release of any button.
    std::optional<Control> m_pressed;
    // From the window's top-left corner to the pointer at the press; empty while no drag runs.
    std::optional<QPoint> m_dragOffset;
};

QuickExportWidget::QuickExportWidget(
    QuickExportModel& model, bool introducing, bool translucent, QuickExportWidgetHooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_introducing(introducing)
    , m_translucent(translucent)
    , m_hooks(std::move(hooks))
    , m_layer(new CardLayer(*this))
{
    m_controlsFade.setDuration(kControlsFadeMs);
    m_controlsFade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_controlsFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_controlsOpacity = value.toDouble();
        m_layer->update();
    });

    // The ring pulses between its two looks, easing in and out, 1.1 s each way.
    m_pulse.setDuration(2200);
    // Start and end are equal, so the endless loop closes without a jump.
    m_pulse.setStartValue(0.0);
    m_pulse.setKeyValueAt(0.5, 1.0);
    m_pulse.setEndValue(0.0);
    m_pulse.setEasingCurve(QEasingCurve::InOutSine);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_glow = value.toDouble();
        // The ring and its glow lie outside the card, so the margin around it has to be repainted
        // with it.
        update(cardRect().adjusted(-kMargin, -kMargin, kMargin, kMargin));
    });
    if (m_introducing)
        m_pulse.start();

    m_spinner.setDuration(1000);
    m_spinner.setStartValue(0.0);
    m_spinner.setEndValue(1.0);
    m_spinner.setLoopCount(-1);
    connect(&m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_spin = value.toDouble();
        update(cardRect());
    });

    connect(&m_model, &QuickExportModel::stateChanged, this, &QuickExportWidget::followState);
    connect(&m_model, &QuickExportModel::posterChanged, this, [this] {
        m_spinner.stop();
        update();
    });
    connect(&m_model, &QuickExportModel::previewChanged, this, &QuickExportWidget::followPreview);
    connect(&m_model, &QuickExportModel::summaryChanged, m_layer, qOverload<>(&QWidget::update));
    // The spinner repaints the card as long as it runs, so it starts only where neither a poster
    // nor a preview is there to show; the arrival of either one stops it.
    if (m_model.posterImage().isNull() && !m_model.preview())
        m_spinner.start();
    // Set directly, so that a new widget stands in its state at once and does not fade into it.
    // followState() measures later changes against this value.
    m_controlsOpacity = showsControls() ? 1 : 0;
    // The model may have built its preview before this widget existed, and that signal does not
    // come again.
    followPreview();
    resize(sizeHint());
}

QuickExportWidget::~QuickExportWidget() = default;

// An idle card keeps its picture clear until the pointer is over it or the introduction shows. A
// running export, a success and a failure show without the pointer, as the user has to see them;
// while rendering there is nothing to offer.
bool QuickExportWidget::showsControls() const
{
    const Kind kind = m_model.state().kind;
    if (kind == Kind::idle)
        return m_hovering || m_introducing;
    return kind != Kind::rendering;
}

// Adds up the same parts that calloutRect() and cardRect() lay out: a margin on all sides, the
// wider of card and callout, and the callout with its gap above the card. The panel makes its
// window this size, so the three must agree.
QSize QuickExportWidget::sizeHint() const
{
    const QSize card = QuickExportCard::size(m_model.project(), m_introducing);
    const QSize callout = m_introducing ? calloutSize() : QSize();
    const int width = std::max(card.width(), callout.width()) + 2 * kMargin;
    const int height = card.height() + 2 * kMargin + (m_introducing ? callout.height() + kCalloutGap : 0);
    return { width, height };
}

QRect QuickExportWidget::calloutRect() const
{
    if (!m_introducing)
        return {};
    const QSize callout = calloutSize();
    return { (width() - callout.width()) / 2, kMargin, callout.width(), callout.height() };
}

QRect QuickExportWidget::cardRect() const
{
    const QSize card = QuickExportCard::size(m_model.project(), m_introducing);
    const int top = kMargin + (m_introducing ? calloutRect().height() + kCalloutGap : 0);
    return { (width() - card.width()) / 2, top, card.width(), card.height() };
}

// From the layer's coordinates to the widget's; the layer covers cardRect(), so its corner is the
// whole difference.
std::optional<QRect> QuickExportWidget::controlRect(Control control) const
{
    const std::optional<QRect> area = m_layer->controlArea(control);
    if (!area)
        return std::nullopt;
    return area->translated(cardRect().topLeft());
}

// The outline an opaque panel cuts its window to. While introducing it takes in the ring's outset
// and the callout, since whatever lies outside is not seen. The curves become polygons with
// whole-pixel corners, as a QRegion has no partly covered pixels.
QRegion QuickExportWidget::shape() const
{
    const QRect card = cardRect();
    QRegion region(rounded(
        m_introducing ? QRectF(card).adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset) : QRectF(card),
        m_introducing ? kRingRadius : kCardRadius)
                       .toFillPolygon()
                       .toPolygon());
    if (m_introducing)
        region += QRegion(rounded(QRectF(calloutRect()), 11).toFillPolygon().toPolygon());
    return region;
}

QStringList QuickExportWidget::failureLines() const
{
    const QuickExportModel::State& state = m_model.state();
    if (state.kind != Kind::failed)
        return {};
    return failureBadge(state.message, cardRect().size()).text.lines;
}

QString QuickExportWidget::percentText(double fraction)
{
    // Rounds down, so 100% appears only when the export is done: 0.996 gives 99%. The tiny
    // addition makes up for binary fractions: 0.29 * 100 comes out just under 29 and would
    // otherwise read 28%.
    return QStringLiteral("%1%").arg(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100 + 1e-9)));
}

void QuickExportWidget::setHovering(bool hovering)
{
    // A repeated report of the same hover changes nothing and causes no repaint.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    followState();
}

void QuickExportWidget::followState()
{
    const double target = showsControls() ? 1 : 0;
    // A running fade is judged by where it is heading, a resting one by where it stands. The many
    // state changes of an export's progress therefore leave a fade towards the same target alone
    // instead of starting it over.
    if (m_controlsFade.state() == QAbstractAnimation::Running ? m_controlsFade.endValue().toDouble() != target
                                                              : m_controlsOpacity != target) {
        m_controlsFade.stop();
        // Starts from the opacity reached so far: when the pointer comes back at 0.6, the fade
        // runs from 0.6 to 1 without a jump.
        m_controlsFade.setStartValue(m_controlsOpacity);
        m_controlsFade.setEndValue(target);
        m_controlsFade.start();
    }
    // Needed even where no fade starts: from idle under the pointer to exporting the opacity
    // target stays 1, but the controls on offer are different ones.
    m_layer->placeButtons();
    m_layer->update();
}

void QuickExportWidget::followPreview()
{
    // The view is made once; later preview signals find it there and change nothing.
    if (m_view || !m_model.preview())
        return;
    m_spinner.stop();
    m_view = new PreviewView(m_model.preview(), 30, this);
    m_view->setGeometry(cardRect());
    // A child widget paints a full rectangle, so its corners are cut to the card's. The mask is
    // not renewed on a resize and need not be: the card's size depends on the project and the
    // introduction, not on the widget's size, and only its position moves.
    m_view->setMask(
        QRegion(rounded(QRectF(0, 0, m_view->width(), m_view->height()), kCardRadius).toFillPolygon().toPolygon()));
    // A child made after its parent was shown stays hidden until it is told to show.
    m_view->show();
    // A new child goes on top of its siblings. Left there, the view would cover the controls and
    // take the pointer from the layer.
    m_layer->raise();
}

void QuickExportWidget::resizeEvent(QResizeEvent*)
{
    const QRect card = cardRect();
    m_layer->setGeometry(card);
    if (m_view)
        m_view->setGeometry(card);
}

void QuickExportWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Soft edges need a window that can be partly transparent. A panel without that is masked to
    // shape(), which leaves the shadows out.
    if (m_translucent)
        paintShadows(painter);
    if (m_introducing) {
        paintCallout(painter);
        paintRing(painter);
    }
    paintPicture(painter);
}

// Soft shadows made of rings that fade outwards: the card's black at 45 % 8 pixels down, and the callout's.
void QuickExportWidget::paintShadows(QPainter& painter) const
{
    const auto shadow = [&](const QRectF& rect, double radius, double alpha, double blur, double drop) {
        painter.setPen(Qt::NoPen);
        const int steps = 8;
        // Draws eight overlapping shapes from the widest inwards, each a little darker, so that
        // their sum deepens towards the rectangle. For the card the first reaches out 12 pixels
        // with an alpha of about 0.01, the last 1.5 pixels with about 0.079.
        for (int i = steps; i >= 1; --i) {
            const double grow = blur * i / steps;
            painter.setBrush(black(alpha / steps * 1.4 * (1 - double(i - 1) / steps)));
            painter.drawRoundedRect(
                rect.translated(0, drop).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        }
    };
    shadow(QRectF(cardRect()), kCardRadius, 0.45, 12, 8);
    if (m_introducing)
        shadow(QRectF(calloutRect()), 11, 0.4, 9, 6);
}

void QuickExportWidget::paintCallout(QPainter& painter) const
{
    const QRectF callout = QRectF(calloutRect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Glass::fill(black(0.86), m_translucent));
    painter.drawRoundedRect(callout, 11, 11);
    painter.setPen(QPen(white(0.14), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(callout.adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);

    // These insets, and the 16 + 8 before the text, are the ones calloutSize() reckons with; a
    // change in one place needs the same in the other.
    const QRect inner = callout.toRect().adjusted(14, 9, -14, -9);
    painter.drawPixmap(QRect(inner.left(), inner.center().y() - 8, 16, 16),
        Icons::tinted(QStringLiteral("sparkles"), Palette::current().accent, 16, devicePixelRatioF()));
    const QFontMetrics title(titleFont());
    const QRect text = inner.adjusted(16 + 8, 0, 0, 0);
    painter.setPen(Qt::white);
    painter.setFont(titleFont());
    painter.drawText(
        QRect(text.left(), text.top(), text.width(), title.height()), Qt::AlignLeft | Qt::AlignVCenter, kCalloutTitle);
    painter.setPen(white(0.7));
    painter.setFont(smallFont());
    painter.drawText(QRect(text.left(), text.top() + title.height() + 1, text.width(), text.bottom()),
        Qt::AlignLeft | Qt::AlignTop, kCalloutText);
}

void QuickExportWidget::paintRing(QPainter& painter) const
{
    const QColor accent = Palette::current().accent;
    const QRectF ring = QRectF(cardRect()).adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset);
    if (m_translucent) {
        // The accent glow around the ring, stronger while it is lit.
        painter.setBrush(Qt::NoBrush);
        // Six strokes on the same path, 14.5 pixels wide down to 4.5, each with an alpha between
        // 0.02 and 0.08 as the pulse goes. They add up where they overlap, so the glow is
        // strongest at the ring and thins outwards.
        for (int i = 6; i >= 1; --i) {
            painter.setPen(QPen(withAlpha(accent, (0.2 + 0.6 * m_glow) / 10), 2.5 + 2 * i));
            painter.drawRoundedRect(ring, kRingRadius, kRingRadius);
        }
    }
    painter.setPen(QPen(withAlpha(accent, 0.3 + 0.65 * m_glow), 2.5));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's 2.5 pixels, so the line's outer edge falls on the ring rectangle
    // that shape() keeps and the mask does not shave it.
    painter.drawRoundedRect(ring.adjusted(1.25, 1.25, -1.25, -1.25), kRingRadius - 1.25, kRingRadius - 1.25);
}

// Behind the live preview: black at 88 %, the poster filling the card, or the spinner.
void QuickExportWidget::paintPicture(QPainter& painter) const
{
    const QRectF card = QRectF(cardRect());
    painter.save();
    painter.setClipPath(rounded(card, kCardRadius));
    // Black at 88 % lets what is behind show through. A window without translucency has nothing
    // meaningful there, so it gets an opaque ground first.
    if (!m_translucent)
        painter.fillRect(card, Qt::black);
    painter.fillRect(card, black(0.88));
    const QImage& poster = m_model.posterImage();
    if (!poster.isNull()) {
        // Covers the card and keeps the proportions: a poster of 1600 by 1000 on a card of 300 by
        // 200 becomes 320 by 200, centred, and the clip takes 10 pixels off each side.
        const QSizeF scaled = QSizeF(poster.size()).scaled(card.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(card.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), poster);
    } else if (!m_view) {
        const QRectF spinner(card.center() - QPointF(9, 9), QSizeF(18, 18));
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counterclockwise. The minus makes the
        // three-quarter arc turn clockwise: a spin of 0.25 gives -1440, a quarter turn.
        painter.drawArc(spinner, int(-m_spin * 360 * 16), 270 * 16);
    }
    painter.restore();
}

} // namespace tavrin
