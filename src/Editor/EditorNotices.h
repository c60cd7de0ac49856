#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QUndoCommand;
class QUndoStack;

namespace tavrin {

// One message of an editor window, shown over the bottom edge of its preview: the progress of a job (info), a
// success, an error, or the result of an action that can be undone. Two notices are the same notice when their
// ids are equal.
struct EditorNotice {
    enum class Style { info, success, error, undo };

    QUuid id = QUuid::createUuid();
    Style style = Style::info;
    QString title;
    QString detail; // empty: none
    double lifetime = 6; // seconds; an error notice is not timed (EditorNotices)
    std::function<void()> onCancel; // an info notice offers Cancel while set
    QString key; // the job a progress notice belongs to; empty: none

    bool operator==(const EditorNotice& other) const { return id == other.id; }
};

// What the notices' lifetimes are measured on. The window's clock is the monotonic one (QTimer); tests pass a
// clock they move by hand.
class NoticeClock {
public:
    virtual ~NoticeClock() = default;
    // Runs fire once, on the main thread, `seconds` from now, unless the returned handle goes first.
    virtual std::shared_ptr<void> after(double seconds, std::function<void()> fire) = 0;

    static std::unique_ptr<NoticeClock> monotonic();
};

// The one notice slot of an editor window. A new notice replaces the shown one, whatever it was, and starts
// its own full lifetime; a lifetime that ends removes its notice only while that notice is still the one shown. An
// error notice, which offers OK, stays until it is answered or replaced.
// A keyed progress notice is updated in place and removed only by its own key. The Undo of an undo notice acts
// only while the step it reports is still the newest of the undo stack; otherwise it is not offered.
//
// Main thread only. noticeChanged fires whenever the shown notice, its texts or whether it offers Undo change.
class EditorNotices : public QObject {
    Q_OBJECT

public:
    // The stack whose steps undo notices report (may be absent: Undo then only closes the notice).
    explicit EditorNotices(
        QUndoStack* undoStack, std::unique_ptr<NoticeClock> clock = nullptr, QObject* parent = nullptr);
    ~EditorNotices() override;

    const std::optional<EditorNotice>& notice() const { return m_notice; }
    // Whether the last change is to be animated: a notice comes in and goes away (its lifetime, its owner's
    // dismissal) easing; Undo and OK take it away at once.
    bool animatesChange() const { return m_animates; }

    // Shows the notice in place of any other; an undo notice reports the newest step of the stack as it is now.
    void show(EditorNotice notice);
    // Writes new texts into the shown notice when it carries the key (id, style, lifetime and timer stay) and
    // answers true; false, changing nothing, when no notice of that key is shown.
    bool updateProgress(const QString& key, const QString& title, const QString& detail);
    // Removes the shown notice only when it carries that key.
    void dismissProgress(const QString& key);

    // Whether the shown notice offers Undo: an undo notice whose step is still the newest of the stack.
    bool offersUndo() const;
    // The notice's "Undo" button: undoes its step (only while offersUndo()) and closes the notice.
    void undo();
    // The notice's "OK" button.
    void dismiss();
    // The Cancel button of an info notice: runs its onCancel (its owner then dismisses its progress).
    void cancel();

signals:
    void noticeChanged();

private:
    void setNotice(std::optional<EditorNotice> notice, bool animated = true);

    QPointer<QUndoStack> m_undoStack;
    std::unique_ptr<NoticeClock> m_clock;
    std::optional<EditorNotice> m_notice;
    std::shared_ptr<void> m_timer;
    bool m_animates = true;
    // The step an undo notice reports: the stack's index after it and the command at that place.
    int m_undoIndex = -1;
    const QUndoCommand* m_undoStep = nullptr;
};

} // namespace tavrin
