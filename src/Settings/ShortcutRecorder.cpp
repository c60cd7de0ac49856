#include "Settings/ShortcutRecorder.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Shell/GlobalHotKeys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace tavrin {

namespace {

ShortcutRecorder* s_active = nullptr;

constexpr Qt::KeyboardModifiers kCombinationModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

ShortcutRecorder::ShortcutRecorder(GlobalHotKeys& hotKeys, std::function<ShortcutSettings()> settings, QWidget* parent)
    : QWidget(parent)
    , m_hotKeys(hotKeys)
    , m_settings(std::move(settings))
    , m_record(new QPushButton(this))
    , m_clear(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // As wide as the widest combination's text (all three modifiers and the longest key name), so every
    // combination reads whole and the rows line up.
    m_record->setText(QStringLiteral("Ctrl+Alt+Shift+Backspace"));
    m_record->setFixedWidth(std::max(150, m_record->sizeHint().width()));
    m_record->setText({});
    m_record->setFocusPolicy(Qt::NoFocus); // a Space or Return typed while recording must not click it
    Icons::setTintedIcon(m_clear, QStringLiteral("xmark.circle.fill"));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QStringLiteral("Turn this shortcut off"));
    m_clear->setAccessibleName(m_clear->toolTip());
    m_clear->setFocusPolicy(Qt::NoFocus);
    // The clear button keeps its place while it is hidden, so the rows stay aligned.
    QSizePolicy keepPlace = m_clear->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keepPlace);
    layout->addWidget(m_record);
    layout->addWidget(m_clear);
    connect(m_record, &QPushButton::clicked, this, [this] { m_recording ? stop() : start(); });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (onChange)
            onChange(std::nullopt);
    });
    refresh();
}

ShortcutRecorder::~ShortcutRecorder()
{
    stop();
}

ShortcutRecorder* ShortcutRecorder::active()
{
    return s_active;
}

void ShortcutRecorder::setCombo(const std::optional<KeyCombo>& combo)
{
    m_combo = combo;
    refresh();
}

void ShortcutRecorder::start()
{
    if (m_recording)
        return;
    // A second recorder would re-arm the hot keys when the first one ends while it still records.
    if (s_active)
        s_active->stop();
    m_recording = true;
    s_active = this;
    m_hotKeys.suspend();
    qApp->installEventFilter(this);
    refresh();
}

void ShortcutRecorder::stop()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (s_active == this)
        s_active = nullptr;
    qApp->removeEventFilter(this);
    m_hotKeys.resume(m_settings());
    refresh();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_recording)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, so no shortcut of any window fires; the key press then comes here as one.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        event->accept();
        if (!key->isAutoRepeat())
            handleKey(key->key(), key->modifiers());
        return true;
    }
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void ShortcutRecorder::handleKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & kCombinationModifiers)) {
        if (qtKey == Qt::Key_Escape) {
            stop();
            return;
        }
        if (qtKey == Qt::Key_Backspace || qtKey == Qt::Key_Delete) {
            stop();
            if (onChange)
                onChange(std::nullopt);
            return;
        }
    }
    // Lone modifier keys and keys outside the key table give no combination: recording goes on.
    const std::optional<KeyCombo> combo
        = KeyCombo::fromKeyEvent(qtKey, modifiers & ~Qt::KeypadModifier, modifiers & Qt::KeypadModifier);
    if (!combo)
        return;
    stop();
    if (onChange)
        onChange(combo);
}

void ShortcutRecorder::hideEvent(QHideEvent* event)
{
    stop();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::refresh()
{
    const Palette palette = Palette::current();
    QFont font = lookFont(13, QFont::Medium);
    m_record->setFont(font);
    QString color;
    if (m_recording) {
        m_record->setText(QStringLiteral("Type shortcut…"));
        color = palette.accent.name();
        m_record->setToolTip(QStringLiteral("Press the new keys · Esc to cancel · Backspace to clear"));
    } else {
        m_record->setText(m_combo ? m_combo->displayText() : QStringLiteral("Not set"));
        color = m_combo ? palette.text.name() : palette.secondaryText.name();
        m_record->setToolTip(QStringLiteral("Click to record a new shortcut"));
    }
    m_record->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 3px 8px; }").arg(color));
    m_clear->setVisible(m_combo && !m_recording);
    m_clear->setEnabled(m_combo && !m_recording);
}

} // namespace tavrin
