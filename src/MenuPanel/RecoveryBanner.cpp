/*
 * Builds and paints the strip that offers recovered work, and decides which offer is up. The two
 * public constructors word the texts and hand them to a private one that lays out the window. The
 * banner's buttons just emit signals; the controller ties them to the model and to its own queue.
 * The controller keeps the banner on screen, the recording it offers (empty for auto-saved work)
 * and the recordings still waiting. Whatever is up has to go through closeBanner() before
 * present() puts up another, because showNextRecording() does nothing while a banner is set.
 */
#include "MenuPanel/RecoveryBanner.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Library/LibraryText.h"
#include "Library/RecentItem.h"
#include "Library/RecentLibrary.h"
#include "Platform/X11/ShellHints.h"
#include "Shell/AppModel.h"
#include "Shell/WindowLevel.h"
#include "Support/PlainText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tavrin {

namespace {

constexpr int kMargin = 16; // around the body, where its shadow would fall
constexpr double kRadius = 14;

// One line of text cut (in the middle or at the end) to the width it gets, its line breaks as spaces (elided, the
// text would end at its first break); it gives up width before anything beside it.
class ElidedLine : public QWidget {
public:
    ElidedLine(const QString& text, Qt::TextElideMode mode, QFont font, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_text(PlainText::oneLine(text))
        , m_mode(mode)
        , m_color(std::move(color))
    {
        setFont(font);
        // With Ignored the layout disregards the text's natural width, so a long title cannot push
        // the buttons out of the strip.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font).height());
        setAccessibleName(m_text);
    }

    // Worked out from the current width on each call, so the answer changes with the layout.
    // paintEvent() draws this same string, which keeps shownTitle() equal to what is on screen.
    QString shown() const { return QFontMetrics(font()).elidedText(m_text, m_mode, width()); }
    QSize sizeHint() const override { return QSize(QFontMetrics(font()).horizontalAdvance(m_text), height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
    }

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    QColor m_color;
};

// Text wrapped at word boundaries onto as many lines as the width it gets needs, never cut; as high as those lines.
class WrappedLines : public QWidget {
public:
    WrappedLines(QString text, QFont font, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_color(std::move(color))
    {
        setFont(font);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Tells the layout to ask heightForWidth(), so that the row grows when the text needs a
        // second line.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(m_text);
    }

    // The lines the text takes at width.
    QStringList lines(int width) const
    {
        // Breaks the text afresh on each call. Height and painting both come from this one method,
        // so the lines drawn are the lines that room was made for.
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList result;
        layout.beginLayout();
        // createLine() returns an invalid line once the text is used up. A line must get its width
        // before the next is created, as the width decides where the next one starts.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // At least 1, so a widget that has no width yet still gets lines that take in some
            // text.
            line.setLineWidth(std::max(width, 1));
            // Trimming drops the space left at a break.
            result << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return result;
    }

    bool hasHeightForWidth() const override { return true; }
    // Must use the same line height as paintEvent(): three lines of 15 px make 45 px, painted at
    // 0, 15 and 30.
    int heightForWidth(int width) const override { return int(lines(width).size()) * QFontMetrics(font()).height(); }
    QSize sizeHint() const override
    {
        return QSize(QFontMetrics(font()).horizontalAdvance(m_text), heightForWidth(width()));
    }
    QSize minimumSizeHint() const override { return QSize(0, QFontMetrics(font()).height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        const int lineHeight = QFontMetrics(font()).height();
        int top = 0;
        for (const QString& line : lines(width())) {
            painter.drawText(QRect(0, top, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            top += lineHeight;
        }
    }

private:
    QString m_text;
    QColor m_color;
};

// The colours are written with their alpha (#AARRGGBB), since plain name() would drop it and turn
// a translucent fill opaque.
QString buttonStyle(const QColor& text, const QColor& fill)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; padding: 5px 10px; }")
        .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb));
}

} // namespace

RecoveryBanner::RecoveryBanner(const AutosaveRecord& record, const QDateTime& now, QWidget* parent)
    : RecoveryBanner(QStringLiteral("Unsaved changes to “") + record.name + QStringLiteral("”"),
          QStringLiteral("Tavrin quit before they were saved. Auto-saved ") + LibraryText::relativeNamed(record.savedAt, now)
              + QStringLiteral("."),
          QStringLiteral("Open Auto-saved Project"), true, QStringLiteral("Decide later — the offer stays in the tray panel"),
          parent)
{
}

// Passes false for discardable, so m_discard stays null and discardRequested has no button to send
// it.
RecoveryBanner::RecoveryBanner(const QString& name, double seconds, QWidget* parent)
    : RecoveryBanner(QStringLiteral("Recovered “") + name + QStringLiteral("”"),
          QStringLiteral("Tavrin stopped while recording it. The %1 recorded until then were saved.")
              .arg(shortDuration(seconds)),
          QStringLiteral("Open Recording"), false, QStringLiteral("Close — the recording stays under Recent"), parent)
{
}

RecoveryBanner::RecoveryBanner(QString title, QString detail, const QString& openText, bool discardable,
    const QString& later, QWidget* parent)
    : QWidget(parent,
          Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_title(std::move(title))
    , m_detail(std::move(detail))
{
    setObjectName(QStringLiteral("RecoveryBanner"));
    WindowLevel::set(this, WindowLevel::floating);
    setWindowTitle(QStringLiteral("Tavrin"));
    // Together with WindowDoesNotAcceptFocus this leaves the keyboard with the window the user is
    // working in when the strip appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    Glass::prepareWindow(this);
    setFixedWidth(kWidth);

    auto* row = new QHBoxLayout(this);
    // Counted from the window's edge, not the body's: 16 + 16 = 32 px at the sides and 16 + 12 =
    // 28 px above and below, of which the first 16 lie outside the painted body.
    row->setContentsMargins(kMargin + 16, kMargin + 12, kMargin + 16, kMargin + 12);
    row->setSpacing(14);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        Icons::tinted(QStringLiteral("clock.arrow.circlepath"), Palette::dark_().orange, 22, devicePixelRatioF()));
    row->addWidget(symbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel = new ElidedLine(m_title, Qt::ElideMiddle, lookFont(13, QFont::DemiBold), CaptureStyle::primary(), this);
    texts->addWidget(m_titleLabel);
    // The detail wraps rather than lose its end, which tells when the work was saved; the banner grows to hold it.
    auto* detailLines = new WrappedLines(m_detail, lookFont(11.5), CaptureStyle::secondary(), this);
    detailLines->setObjectName(QStringLiteral("detail"));
    texts->addWidget(detailLines);
    // Stretch 1 gives the texts the width that the symbol and the fixed-size buttons leave over;
    // both text widgets take whatever they get.
    row->addLayout(texts, 1); // the row's spacing keeps more than 8 px before the buttons

    QList<QPushButton*> buttons;
    if (discardable) {
        m_discard = new QPushButton(QStringLiteral("Discard"), this);
        m_discard->setStyleSheet(buttonStyle(CaptureStyle::red(), CaptureStyle::chipFill()));
        connect(m_discard, &QPushButton::clicked, this, &RecoveryBanner::discardRequested);
        buttons << m_discard;
    }
    m_open = new QPushButton(openText, this);
    m_open->setStyleSheet(buttonStyle(Qt::white, Palette::dark_().accent));
    m_close = new QPushButton(this);
    m_close->setFixedSize(20, 20);
    m_close->setIcon(Icons::tinted(QStringLiteral("xmark"), CaptureStyle::secondary(), 10, devicePixelRatioF()));
    m_close->setFlat(true);
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The button has only an icon, so the tool tip and the accessible name carry its meaning.
    m_close->setToolTip(later);
    m_close->setAccessibleName(later);
    buttons << m_open << m_close;
    // The list order is the order on screen: Discard where there is one, then open, then close.
    for (QPushButton* button : buttons) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(button);
    }
    connect(m_open, &QPushButton::clicked, this, &RecoveryBanner::openRequested);
    connect(m_close, &QPushButton::clicked, this, &RecoveryBanner::closeRequested);
}

// QWidget::heightForWidth() asks the layout, which in turn asks the wrapped detail. adjustSize()
// in present() starts from this hint, so a longer detail makes a higher window.
QSize RecoveryBanner::sizeHint() const
{
    // As high as the content at the banner's one width, the detail's lines included.
    return QSize(kWidth, heightForWidth(kWidth));
}

QString RecoveryBanner::shownTitle() const
{
    // The cast holds because the constructor puts an ElidedLine in m_titleLabel; a different title
    // widget there needs a change here too.
    return static_cast<ElidedLine*>(m_titleLabel)->shown();
}

// Paints from the back forwards: the backing or the shadow, then the body, then its border.
void RecoveryBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool compositing = Glass::compositing();
    // Without a compositing manager the margin cannot be transparent, so the whole window is
    // filled first and no shadow is drawn.
    if (!compositing)
        painter.fillRect(rect(), Glass::fill(CaptureStyle::glass(), false));
    const QRectF body = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (compositing) {
        // A soft shadow below the body, inside the transparent margin.
        for (int step = 6; step >= 1; --step) {
            // Six stacked layers of 3 % black darken towards the body. Shifted 6 px down, the
            // largest (step 6) ends level with the body's top and 12 px below its bottom, which
            // still fits the 16 px margin.
            painter.setPen(Qt::NoPen);
            painter.setBrush(CaptureStyle::black(0.03));
            painter.drawRoundedRect(body.adjusted(-step, -step + 6, step, step + 6), kRadius + step, kRadius + step);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Glass::fill(CaptureStyle::glass(), compositing));
    painter.drawRoundedRect(body, kRadius, kRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(CaptureStyle::white(0.12), 1));
    // The half-pixel inset puts the 1 px line on whole pixels just inside the body's edge; the
    // radius shrinks by the same half to stay parallel.
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}

RecoveryBannerController::RecoveryBannerController(AppModel& model)
    : m_model(model)
{
}

RecoveryBannerController::~RecoveryBannerController()
{
    // The banner has no parent to delete it, and its button handlers hold a pointer to this
    // controller.
    closeBanner();
}

void RecoveryBannerController::show(const AutosaveRecord& record, const QDateTime& now)
{
    // A recording's offer it replaces comes again after it.
    if (!m_shownRecording.isEmpty())
        m_waiting.prepend(m_shownRecording);
    // Has to follow the prepend above, because closing clears m_shownRecording.
    closeBanner();
    auto* banner = new RecoveryBanner(record, now);
    // The banner is the context object of these connections, so they end with it. Open and Discard
    // do not close it here; that is left to the model's side.
    QObject::connect(banner, &RecoveryBanner::openRequested, banner, [this] { m_model.recoverAutosave(); });
    QObject::connect(banner, &RecoveryBanner::discardRequested, banner, [this] { m_model.discardRecovery(); });
    QObject::connect(banner, &RecoveryBanner::closeRequested, banner, [this] { hide(); });
    present(banner);
}

void RecoveryBannerController::offerRecording(const QString& bundle)
{
    // A bundle stays in this list even when it later proves unreadable, so it is not tried again.
    // show() puts a replaced recording straight into m_waiting and so bypasses this check.
    if (m_offered.contains(bundle))
        return;
    m_offered.append(bundle);
    m_waiting.append(bundle);
    if (!m_banner)
        showNextRecording();
}

void RecoveryBannerController::hide()
{
    // Not empty means a recording's banner is up, which hide() must leave alone. With no banner at
    // all the call goes on and just shows the next waiting recording.
    if (!m_shownRecording.isEmpty())
        return;
    closeBanner();
    showNextRecording();
}

void RecoveryBannerController::present(RecoveryBanner* banner)
{
    banner->setAttribute(Qt::WA_DeleteOnClose);
    banner->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred in the work area, whose left edge need not be 0: on an area 1920 px wide
        // starting at 0 the banner lands at (1920 - 780) / 2 = 570.
        const QRect area = screen->availableGeometry();
        banner->move(area.left() + (area.width() - banner->width()) / 2, area.top());
    }
    // winId() creates the native window if there is none yet, so the hint can be set before the
    // window is first shown.
    setOnEveryWorkspace(uint32_t(banner->winId()));
    banner->show();
    m_banner = banner;
}

// Does no harm when nothing is up. With WA_DeleteOnClose the widget is deleted later, from the
// event loop, so a handler of the banner's own button may call this.
void RecoveryBannerController::closeBanner()
{
    if (m_banner)
        m_banner->close();
    // Cleared by hand because the QPointer empties only on deletion; until then
    // showNextRecording() would take the closed banner for one still up.
    m_banner = nullptr;
    m_shownRecording.clear();
}

void RecoveryBannerController::showNextRecording()
{
    // Takes bundles off the front until one reads as a recording. present() sets m_banner, which
    // ends the loop after one banner.
    while (!m_banner && !m_waiting.isEmpty()) {
        const QString bundle = m_waiting.takeFirst();
        const std::optional<RecentItem> item = RecentLibrary::recording(bundle);
        if (!item)
            continue;
        // A recording without a known duration is worded as 0 seconds.
        auto* banner = new RecoveryBanner(item->name, item->duration.value_or(0));
        const auto next = [this] {
            closeBanner();
            showNextRecording();
        };
        QObject::connect(banner, &RecoveryBanner::openRequested, banner, [this, bundle, next] {
            // Closes this banner and puts up the next offer before the project opens. The captured
            // bundle stays valid, as the closed banner and its connections live until the event
            // loop deletes them.
            next();
            m_model.openProject(bundle);
        });
        QObject::connect(banner, &RecoveryBanner::closeRequested, banner, next);
        present(banner);
        // Set once the banner is up; from here on hide() spares it and show() knows what to put
        // back in the queue.
        m_shownRecording = bundle;
    }
}

} // namespace tavrin
