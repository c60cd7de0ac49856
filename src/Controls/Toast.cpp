/*
 * Shows a message in a small frameless window that lives on one animation clock. Toast::show()
 * closes the toast on screen, builds and places a ToastWindow, and starts an animation whose value
 * is the elapsed milliseconds. Each new value goes through opacityAt() to the window's opacity,
 * and the end of the animation closes the window, which deletes itself. The shared state is one
 * guarded pointer, which current() hands out.
 */
#include "Controls/Toast.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVariantAnimation>
#include <QWidget>

namespace tavrin {

namespace {

constexpr int kMargin = 20; // transparent margin around the capsule
constexpr int kPadding = 16; // inside the capsule, left and right
constexpr int kHeight = 36; // the capsule
constexpr int kAboveBottom = 96; // from the bottom of the available area to the window's lower edge
constexpr int kSymbol = 16;
constexpr int kSymbolGap = 6;

// Sizes itself once from the message and symbol in the constructor, so the paint code must use the
// same font, padding and symbol gap.
class ToastWindow : public QWidget {
public:
    ToastWindow(const QString& message, const QString& symbol)
        : QWidget(nullptr,
            Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
        , m_message(message)
        , m_symbol(symbol)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(message);
        Glass::prepareWindow(this);
        const int text = QFontMetrics(font()).horizontalAdvance(message);
        const int capsule = kPadding * 2 + (symbol.isEmpty() ? 0 : kSymbol + kSymbolGap) + text;
        setFixedSize(capsule + kMargin * 2, kHeight + kMargin * 2);
        // Without a compositing manager the transparent margin and the corners outside the capsule's rounding would
        // show black: the window is cut to the capsule's shape.
        if (!Glass::compositing()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(capsuleRect()), kHeight / 2.0, kHeight / 2.0);
            setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
    }

    // Hides QWidget::font(), so that the constructor's measurement and paintEvent() use one font
    // and the text fits the capsule.
    QFont font() const { return lookFont(13, QFont::DemiBold); }
    QRect capsuleRect() const { return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = capsuleRect();
        QPainterPath body;
        body.addRoundedRect(capsule, kHeight / 2.0, kHeight / 2.0);
        painter.fillPath(body, Glass::fill(CaptureStyle::glass()));
        QPainterPath border;
        // Moved in by half a pixel, the 1-pixel pen covers whole pixels inside the capsule instead
        // of straddling its edge.
        border.addRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), kHeight / 2.0 - 0.5, kHeight / 2.0 - 0.5);
        painter.setPen(QPen(CaptureStyle::stroke(), 1));
        painter.drawPath(border);

        int x = int(capsule.left()) + kPadding;
        if (!m_symbol.isEmpty()) {
            painter.drawPixmap(x, int(capsule.center().y()) - kSymbol / 2,
                Icons::tinted(m_symbol, Qt::white, kSymbol, devicePixelRatioF()));
            x += kSymbol + kSymbolGap;
        }
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(QRect(x, int(capsule.top()), int(capsule.right()) - x, kHeight),
            Qt::AlignLeft | Qt::AlignVCenter, m_message);
    }

private:
    QString m_message;
    QString m_symbol;
};

// The QPointer turns null by itself when the window is deleted, so a toast that has ended is never
// reached through it.
QPointer<QWidget>& panel()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

// With the present constants, 75 ms gives 0.5, 150 to 1600 ms give 1, 1725 ms gives 0.5 and 1850
// ms gives 0.
double Toast::opacityAt(int elapsedMs)
{
    if (elapsedMs < 0 || elapsedMs >= kHoldMs + kFadeOutMs)
        return 0;
    if (elapsedMs < kFadeInMs)
        return double(elapsedMs) / kFadeInMs;
    if (elapsedMs <= kHoldMs)
        return 1;
    return 1 - double(elapsedMs - kHoldMs) / kFadeOutMs;
}

QWidget* Toast::current()
{
    return panel();
}

void Toast::show(const QString& message, const QString& symbol)
{
    if (panel())
        panel()->close(); // at once, no fade

    auto* window = new ToastWindow(message, symbol);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::bottom() is the last row inside, hence the + 1. On an area 1080 high from 0, the
        // 76-high window starts at 908 and its capsule ends at 964.
        window->move(area.center().x() - window->width() / 2, area.bottom() + 1 - kAboveBottom - window->height());
    }
    // Set before show(), so the window does not flash at full opacity before the first animation
    // step.
    window->setWindowOpacity(0);
    window->show();
    panel() = window;

    // One clock for the whole life of this toast; it ends with the window, so a toast removed early stops it.
    auto* life = new QVariantAnimation(window);
    life->setStartValue(0);
    // End value and duration are equal and the default easing is linear, so the animated value is
    // the elapsed time opacityAt() expects.
    life->setEndValue(kHoldMs + kFadeOutMs);
    life->setDuration(kHoldMs + kFadeOutMs);
    QObject::connect(life, &QVariantAnimation::valueChanged, window,
        [window](const QVariant& elapsed) { window->setWindowOpacity(opacityAt(elapsed.toInt())); });
    QObject::connect(life, &QVariantAnimation::finished, window, [window] { window->close(); });
    life->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tavrin
