/*
 * Builds the checklist panel once, then keeps its rows and footer in step with the permission
 * states. Showing the panel, the timer and a finished request lead to check(), which compares new
 * states with those in m_rules and, on a difference, stores them, redraws through showStates() and
 * then reports to onChange. What a row says and offers comes from m_rules; this code turns the
 * answers into icons, labels and fresh buttons. Buttons are replaced while their own clicks may
 * still be running, so they are hidden first and deleted later.
 */
#include "Settings/PermissionChecklist.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Settings/ChecklistButton.h"
#include "Shell/AppHooks.h"
#include "Support/Continuation.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>

namespace tavrin {

namespace {

const QColor kOrange(255, 159, 10);

QColor white(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(opacity);
    return color;
}

QLabel* text(const QString& value, double size, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setFont(lookFont(size, weight));
    // HexArgb keeps the alpha in the colour's name; the plain name would turn the faint whites
    // into solid white.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

QPixmap symbol(const QString& name, const QColor& color, int size, const QWidget* widget)
{
    return Icons::tinted(name, color, size, widget->devicePixelRatioF());
}

} // namespace

bool PermissionChecklist::screenRecordingAtLaunch()
{
    // The static is set by the first call and then fixed, so that call has to come before the user
    // can change the grant. A grant that arrives later leaves it false, which is what makes the
    // relaunch note appear.
    static const bool atLaunch = Permissions::reason(OrvelPermission::screenRecording).isEmpty();
    return atLaunch;
}

PermissionChecklist::PermissionChecklist(PermissionAccess access, QString marksFile, std::function<void()> onChange,
    QWidget* parent, std::optional<bool> screenRecordingAtLaunch)
    : QWidget(parent)
    , m_access(std::move(access))
    , m_marksFile(std::move(marksFile))
    , m_onChange(std::move(onChange))
{
    // The parameter hides the static function of the same name, hence the class prefix. value_or()
    // evaluates its argument even when a value is given, so the process's own answer is fixed here
    // in either case.
    m_rules.screenRecordingAtLaunch = screenRecordingAtLaunch.value_or(PermissionChecklist::screenRecordingAtLaunch());
    // The constructor draws the rows before any check has filled the states, so these first
    // answers come through the fallback.
    m_rules.fallback = m_access.status;
    setFixedWidth(520);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 16, 18, 12);
    header->setSpacing(10);
    auto* hand = new QLabel(this);
    hand->setPixmap(symbol(QStringLiteral("hand.raised.fill"), kOrange, 15, this));
    header->addWidget(hand);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(QStringLiteral("Set up Tavrin"), 14, QFont::DemiBold, Qt::white, this));
    titles->addWidget(text(QStringLiteral("Your desktop decides each of these. Only Screen Recording is required."),
        11.5, QFont::Normal, white(0.6), this));
    header->addLayout(titles, 1);
    layout->addLayout(header);

    const auto all = orvelPermissionValues.cases();
    for (const OrvelPermission permission : all) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(18, 10, 18, 10);
        line->setSpacing(12);
        Row row;
        row.icon = new QLabel(this);
        row.icon->setFixedWidth(22);
        line->addWidget(row.icon);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        titleLine->addWidget(text(title(permission), 12.5, QFont::Medium, Qt::white, this));
        if (permission == OrvelPermission::screenRecording) {
            QLabel* badge = text(QStringLiteral("REQUIRED"), 8.5, QFont::Bold, kOrange, this);
            QColor fill = kOrange;
            fill.setAlphaF(0.25);
            badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 1px 5px;")
                                     .arg(kOrange.name(), fill.name(QColor::HexArgb)));
            titleLine->addWidget(badge);
        }
        titleLine->addStretch(1);
        column->addLayout(titleLine);
        row.detail = text({}, 11, QFont::Normal, white(0.55), this);
        row.detail->setWordWrap(true);
        column->addWidget(row.detail);
        line->addLayout(column, 1);
        row.actions = new QHBoxLayout;
        row.actions->setSpacing(8);
        line->addLayout(row.actions);
        layout->addLayout(line);
        // The row must be in the map before showStates() runs below, because updateRow() looks it
        // up with at(), which throws for a missing key.
        m_rows[permission] = row;
        if (permission != all.back()) {
            auto* divider = new QFrame(this);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(white(0.08).name(QColor::HexArgb)));
            auto* inset = new QHBoxLayout;
            // The left inset lines the divider up with the text: 18 of margin, 22 of icon and 12
            // of spacing make 52.
            inset->setContentsMargins(52, 0, 18, 0);
            inset->addWidget(divider);
            layout->addLayout(inset);
        }
    }

    m_footerLayout = new QHBoxLayout;
    m_footerLayout->setContentsMargins(18, 14, 18, 14);
    m_footer = text({}, 11, QFont::Normal, white(0.55), this);
    m_footer->setWordWrap(true);
    m_footerLayout->addWidget(m_footer, 1);
    layout->addLayout(m_footerLayout);

    // Only the interval is set here; the timer runs between showEvent() and hideEvent(), so a
    // hidden panel does not poll.
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, [this] { check({ OrvelPermission::screenRecording }); });
    showStates();
}

QList<ChecklistButton*> PermissionChecklist::buttons(OrvelPermission permission) const
{
    return m_rows.at(permission).buttons;
}

void PermissionChecklist::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A full check comes first, since the timer asks about the screen alone and would leave the
    // microphone and camera as they were when last read.
    refresh();
    m_poll.start();
}

void PermissionChecklist::hideEvent(QHideEvent* event)
{
    m_poll.stop();
    QWidget::hideEvent(event);
}

void PermissionChecklist::refresh()
{
    const auto all = orvelPermissionValues.cases();
    check(QList<OrvelPermission>(all.begin(), all.end()));
}

void PermissionChecklist::check(const QList<OrvelPermission>& permissions)
{
    PermissionStates states;
    for (const OrvelPermission permission : orvelPermissionValues.cases()) {
        const auto known = m_rules.states.find(permission);
        // Builds a complete map even for a partial check. On a timer tick the screen is asked and
        // the other two are copied; if nothing has been stored yet, all three are asked whatever
        // the list says.
        states[permission] = permissions.contains(permission) || known == m_rules.states.end()
            ? m_access.status(permission)
            : known->second;
    }
    // Stopping here keeps the poll from replacing the buttons every second, perhaps under the
    // user's pointer, and from calling onChange for nothing.
    if (states == m_rules.states)
        return;
    m_rules.states = states;
    if (m_rules.allGranted()) {
        // The settings object lives only in this block, so its destructor has written the mark
        // before onChange runs and a handler that reads the file finds it.
        QSettings marks(m_marksFile, QSettings::IniFormat);
        marks.setValue(QString::fromLatin1(setupKey), true);
    }
    showStates();
    if (m_onChange)
        m_onChange();
}

void PermissionChecklist::ask(OrvelPermission permission)
{
    // Set before the redraw, because the "Check" buttons take their enabled state from m_asking
    // when they are created.
    m_asking = permission;
    showStates();
    const QPointer<PermissionChecklist> self(this);
    continueWith(m_access.request(permission), this, [self](bool) {
        if (!self)
            return;
        // Cleared and redrawn before the refresh: if the request changed nothing, check() returns
        // early and the buttons would otherwise stay disabled.
        self->m_asking.reset();
        self->showStates();
        self->refresh();
    });
}

void PermissionChecklist::finishSetup()
{
    QSettings marks(m_marksFile, QSettings::IniFormat);
    marks.setValue(QString::fromLatin1(setupKey), true);
    // Written out before onChange, so a handler that opens the same file sees the finished setup.
    marks.sync();
    if (m_onChange)
        m_onChange();
}

void PermissionChecklist::showStates()
{
    for (const OrvelPermission permission : orvelPermissionValues.cases())
        updateRow(permission);
    m_footer->setText(m_rules.footerText());
    const bool done = m_rules.allGranted();
    // The button's own prominence records which of the two titles it carries, so it is replaced
    // only when "Done" and "Skip the rest" trade places.
    if (!m_footerButton || m_footerButton->prominent() != done) {
        if (m_footerButton) {
            m_footerButton->hide();
            m_footerButton->deleteLater();
        }
        m_footerButton
            = new ChecklistButton(done ? QStringLiteral("Done") : QStringLiteral("Skip the rest"), done, this);
        m_footerLayout->addWidget(m_footerButton);
        connect(m_footerButton, &QPushButton::clicked, this, &PermissionChecklist::finishSetup);
    }
    // The border painted in paintEvent() depends on the screen's state, and changing the child
    // widgets alone need not repaint it.
    QWidget::update();
}

void PermissionChecklist::updateRow(OrvelPermission permission)
{
    Row& row = m_rows.at(permission);
    const bool relaunch = m_rules.needsRelaunch(permission);
    const PermissionState state = m_rules.status(permission).state;
    // Tested before granted: a screen grant found after a launch without one shows the orange
    // arrow, not the green check mark.
    if (relaunch)
        row.icon->setPixmap(symbol(QStringLiteral("arrow.clockwise.circle.fill"), kOrange, 17, this));
    else if (state == PermissionState::granted)
        row.icon->setPixmap(symbol(QStringLiteral("checkmark.circle.fill"), QColor(48, 209, 88), 17, this));
    else
        row.icon->setPixmap(symbol(QStringLiteral("circle.dashed"),
            permission == OrvelPermission::screenRecording ? kOrange : white(0.4), 17, this));
    row.detail->setText(m_rules.detail(permission));

    // The old buttons may be the sender of the click that led here: they go once it returns.
    for (ChecklistButton* old : row.buttons) {
        // Deletion waits for the event loop, so hiding keeps the old buttons from showing beside
        // the new ones until then.
        old->hide();
        old->deleteLater();
    }
    row.buttons.clear();
    for (const ChecklistRules::Action& action : m_rules.actions(permission, m_access.canOpenSettings(permission))) {
        auto* button = new ChecklistButton(action.title, action.prominent, this);
        row.actions->addWidget(button);
        row.buttons.append(button);
        switch (action.kind) {
        case ChecklistRules::ActionKind::check:
            // Any running request disables this button in whichever row it stands, so a second
            // request cannot be started from the panel.
            button->setEnabled(!m_asking);
            connect(button, &QPushButton::clicked, this, [this, permission] { ask(permission); });
            break;
        case ChecklistRules::ActionKind::openSettings:
            connect(button, &QPushButton::clicked, this, [this, permission] { m_access.openSettings(permission); });
            break;
        case ChecklistRules::ActionKind::relaunch:
            connect(button, &QPushButton::clicked, this, [] {
                // The hook may be unset, and then the click does nothing.
                if (AppHooks::relaunch())
                    AppHooks::relaunch()();
            });
            break;
        }
    }
}

void PermissionChecklist::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    // The half-pixel inset centres the 1-wide border on the outer pixels. At a width of 520 the
    // path runs from 0.5 to 519.5, and the stroke covers 0 to 520 without being clipped.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    body.addRoundedRect(bounds, 16, 16);
    QColor fill(Qt::black);
    fill.setAlphaF(0.86);
    painter.fillPath(body, Glass::fill(fill));
    QColor border = kOrange;
    // The orange border stays strong until the screen can be recorded, then fades to a trace.
    border.setAlphaF(m_rules.screenReady() ? 0.10 : 0.55);
    painter.setPen(QPen(border, 1));
    painter.drawPath(body);
}

} // namespace tavrin
