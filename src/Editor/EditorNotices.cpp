/*
 * Holds the single notice of an editor window and decides when it goes away. show(),
 * updateProgress() and the ways of closing it change m_notice and then emit noticeChanged, on
 * which a listener can read notice(), offersUndo() and animatesChange() again. Every replacement
 * or removal passes through setNotice(), so those answers already fit the new state when the
 * signal goes out.
 */
#include "Editor/EditorNotices.h"

#include <QTimer>
#include <QUndoStack>

#include <cmath>

namespace tavrin {

namespace {

class MonotonicClock : public NoticeClock {
public:
    // The handle owns the timer, so releasing it destroys the timer and with it the pending call.
    // A negative lifetime counts as 0; 6 seconds become 6000 ms.
    std::shared_ptr<void> after(double seconds, std::function<void()> fire) override
    {
        // QTimer measures on CLOCK_MONOTONIC; a precise timer keeps long lifetimes from drifting by 5 %.
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
        timer->start(static_cast<int>(std::llround(std::max(0.0, seconds) * 1000)));
        return timer;
    }
};

} // namespace

std::unique_ptr<NoticeClock> NoticeClock::monotonic()
{
    return std::make_unique<MonotonicClock>();
}

EditorNotices::EditorNotices(QUndoStack* undoStack, std::unique_ptr<NoticeClock> clock, QObject* parent)
    : QObject(parent)
    , m_undoStack(undoStack)
    , m_clock(clock ? std::move(clock) : NoticeClock::monotonic())
{
    if (undoStack)
        connect(undoStack, &QUndoStack::indexChanged, this, [this] {
            // Moving through the stack can withdraw or restore the offer while the notice itself
            // stays the same.
            if (m_notice && m_notice->style == EditorNotice::Style::undo)
                emit noticeChanged();
        });
}

EditorNotices::~EditorNotices() = default;

void EditorNotices::show(EditorNotice notice)
{
    m_timer.reset();
    m_undoIndex = -1;
    m_undoStep = nullptr;
    // Noted before setNotice() emits, because listeners may ask offersUndo() during the signal. At
    // index 3 the newest step is command 2; at index 0 there is none and Undo is not offered.
    if (notice.style == EditorNotice::Style::undo && m_undoStack && m_undoStack->index() > 0) {
        m_undoIndex = m_undoStack->index();
        m_undoStep = m_undoStack->command(m_undoIndex - 1);
    }
    const QUuid id = notice.id;
    const double lifetime = notice.lifetime;
    // An error waits for its OK: gone by itself, it would leave the user not knowing what failed.
    const bool timed = notice.style != EditorNotice::Style::error;
    setNotice(std::move(notice));
    if (timed)
        m_timer = m_clock->after(lifetime, [this, id] {
            if (m_notice && m_notice->id == id)
                setNotice(std::nullopt);
        });
}

bool EditorNotices::updateProgress(const QString& key, const QString& title, const QString& detail)
{
    if (key.isEmpty() || !m_notice || m_notice->key != key)
        return false;
    if (m_notice->title != title || m_notice->detail != detail) {
        m_notice->title = title;
        m_notice->detail = detail;
        emit noticeChanged();
    }
    return true;
}

void EditorNotices::dismissProgress(const QString& key)
{
    // The timer stays: it finds no notice of its own when it ends.
    if (!key.isEmpty() && m_notice && m_notice->key == key)
        setNotice(std::nullopt);
}

bool EditorNotices::offersUndo() const
{
    if (!m_notice || m_notice->style != EditorNotice::Style::undo || !m_undoStack || !m_undoStep)
        return false;
    // The index alone would also match after an undo and a new push (3, 2, 3), so the command is
    // compared too.
    return m_undoStack->index() == m_undoIndex && m_undoStack->command(m_undoIndex - 1) == m_undoStep;
}

void EditorNotices::undo()
{
    if (offersUndo())
        m_undoStack->undo();
    setNotice(std::nullopt, false);
}

void EditorNotices::dismiss()
{
    setNotice(std::nullopt, false);
}

void EditorNotices::cancel()
{
    if (m_notice && m_notice->style == EditorNotice::Style::info && m_notice->onCancel) {
        // Called through a copy, since the callback may dismiss this notice and so destroy the
        // function while it runs.
        const std::function<void()> onCancel = m_notice->onCancel;
        onCancel();
    }
}

void EditorNotices::setNotice(std::optional<EditorNotice> notice, bool animated)
{
    if (!notice && !m_notice)
        return;
    m_notice = std::move(notice);
    m_animates = animated;
    if (!m_notice) {
        m_undoIndex = -1;
        m_undoStep = nullptr;
    }
    emit noticeChanged();
}

} // namespace tavrin
