/*
 * Tells the user that screen recording is off and asks for the permission when it is shown while
 * the marks file holds no "asked" mark. The answer, whichever it is, updates the buttons through
 * present() and then calls the owner's recheck callback, which the Recheck button calls too.
 * m_hasAsked decides only whether the settings button may show; the file decides whether to ask.
 */
#include "MenuPanel/PermissionGate.h"

#include "Capture/Permissions.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Support/Continuation.h"

#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace tavrin {

// onRecheck must hold a callable, as it is called without a test for an empty function. A missing
// mark reads as false, so a new marks file means "not asked yet".
PermissionGate::PermissionGate(QString marksFile, std::function<void()> onRecheck, QWidget* parent)
    : QWidget(parent)
    , m_marksFile(std::move(marksFile))
    , m_onRecheck(std::move(onRecheck))
    , m_hasAsked(QSettings(m_marksFile, QSettings::IniFormat)
                     .value(Permissions::askedKey(OrvelPermission::screenRecording))
                     .toBool())
{
    auto* stack = new QVBoxLayout(this);
    // 16 px of padding, of which the panel's own 12 px inset already gives 12 at the sides.
    stack->setContentsMargins(4, 16, 4, 16);
    stack->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Icons::tinted(QStringLiteral("lock.shield"), CaptureStyle::primary(), 15, devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Screen Recording is off"), this);
    title->setFont(lookFont(13, QFont::DemiBold));
    QPalette lit = title->palette();
    lit.setColor(QPalette::WindowText, CaptureStyle::primary());
    title->setPalette(lit);
    heading->addWidget(symbol);
    // The stretch gives the title the spare width and keeps the symbol beside it at the left.
    heading->addWidget(title, 1);
    stack->addLayout(heading);

    m_explanation = new QLabel(this);
    m_explanation->setWordWrap(true);
    m_explanation->setFont(lookFont(12));
    QPalette dim = m_explanation->palette();
    dim.setColor(QPalette::WindowText, CaptureStyle::secondary());
    m_explanation->setPalette(dim);
    stack->addWidget(m_explanation);

    auto* buttons = new QHBoxLayout;
    m_settings = new QPushButton(QStringLiteral("Open Settings"), this);
    m_settings->setDefault(true);
    m_recheck = new QPushButton(QStringLiteral("Recheck"), this);
    // Buttons in the panel's dark look; the settings button is the prominent one.
    const auto look = [](const QColor& fill) {
        // HexArgb keeps the alpha of the colours, which the default form of name() would drop.
        return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; "
                              "padding: 4px 12px; }")
            .arg(CaptureStyle::primary().name(QColor::HexArgb), fill.name(QColor::HexArgb));
    };
    m_settings->setStyleSheet(look(Palette::dark_().accent));
    m_recheck->setStyleSheet(look(CaptureStyle::hoverFill()));
    buttons->addWidget(m_settings);
    buttons->addWidget(m_recheck);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    connect(m_settings, &QPushButton::clicked, this, [] { Permissions::openSettings(OrvelPermission::screenRecording); });
    connect(m_recheck, &QPushButton::clicked, this, [this] { m_onRecheck(); });
    // Comes last because it writes to the label and the settings button made above.
    present();
}

void PermissionGate::present()
{
    m_explanation->setText(Permissions::reason(OrvelPermission::screenRecording));
    // Until the question has been put, Recheck stands alone; the settings button also needs a
    // platform where the settings can be opened.
    m_settings->setVisible(m_hasAsked && Permissions::canOpenSettings(OrvelPermission::screenRecording));
}

void PermissionGate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The file is read afresh at each showing, so a mark written since the constructor ran is
    // respected.
    if (!QSettings(m_marksFile, QSettings::IniFormat)
             .value(Permissions::askedKey(OrvelPermission::screenRecording))
             .toBool())
        ask();
}

void PermissionGate::ask()
{
    // The gate can be shown again while an answer is still awaited; the flag keeps that from
    // starting a second request.
    if (m_asking)
        return;
    m_asking = true;
    QSettings marks(m_marksFile, QSettings::IniFormat);
    continueWith(Permissions::request(OrvelPermission::screenRecording, marks), this, [this](bool) {
        // The answer itself is ignored: granted or refused, the question has now been put, and the
        // owner finds out the actual access in its recheck.
        m_hasAsked = true;
        m_asking = false;
        present();
        // Kept last, after the gate's own state is settled: this runs the owner's code, which may
        // replace the gate, so no member should be touched after it.
        m_onRecheck();
    });
}

} // namespace tavrin
