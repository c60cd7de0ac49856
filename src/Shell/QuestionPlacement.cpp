#include "Shell/QuestionPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace tavrin {

namespace {

// Watches the question's window for the program's own hide and show. A spontaneous hide (the window manager's
// minimize) is left alone: openbox minimizes a window's transients with it. The question comes back once its window
// is on the screen again (exposed), not when it is asked to show: a transient mapped before its window is managed
// would be kept by the window manager as a window of its own, which its window then covers.
class WindowFollower : public QObject {
public:
    WindowFollower(QDialog* question, QWidget* window)
        : QObject(question)
        , m_question(question)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_question || !m_window)
            return false;
        if (watched == m_window && !event->spontaneous()) {
            if (event->type() == QEvent::Hide && m_question->isVisible()) {
                m_size = m_question->size();
                m_steppedAside = true;
                m_question->hide();
            } else if (event->type() == QEvent::Show && m_steppedAside) {
                m_quietly = m_window->testAttribute(Qt::WA_ShowWithoutActivating);
                if (QWindow* handle = m_window->windowHandle()) {
                    handle->removeEventFilter(this);
                    handle->installEventFilter(this);
                } else {
                    comeBack();
                }
            }
        } else if (event->type() == QEvent::Expose && m_steppedAside && m_window->windowHandle() == watched
            && m_window->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            // The window manager has framed the window by the time it is drawn: the question comes back after that.
            QTimer::singleShot(0, this, [this] { comeBack(); });
        }
        return false;
    }

private:
    void comeBack()
    {
        if (!m_question || !m_steppedAside || !m_window || !m_window->isVisible())
            return;
        m_steppedAside = false;
        // Shown like its window: without taking the keyboard when the window came back without it.
        m_question->setAttribute(Qt::WA_ShowWithoutActivating, m_quietly);
        m_question->show();
        m_question->setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (m_question->size() != m_size)
            m_question->resize(m_size);
        keepClearOfPanels(m_question);
    }

    QPointer<QDialog> m_question;
    QPointer<QWidget> m_window;
    QSize m_size;
    bool m_steppedAside = false;
    bool m_quietly = false;
};

// A panel that stays above every window and would cover a question: a shown tool window kept on top that is smaller
// than its screen (the capture bar, the quick-export panel), not the full-screen pickers that go by themselves.
bool coversQuestions(const QWidget* window, const QWidget* question)
{
    if (window == question || !window->isVisible() || !window->isWindow())
        return false;
    const Qt::WindowFlags flags = window->windowFlags();
    if (window->windowType() != Qt::Tool || !flags.testFlag(Qt::WindowStaysOnTopHint))
        return false;
    const QScreen* screen = window->screen();
    return screen && window->frameGeometry().width() < screen->geometry().width()
        && window->frameGeometry().height() < screen->geometry().height();
}

} // namespace

void followItsWindow(QDialog* question)
{
    QWidget* parent = question->parentWidget();
    if (!parent)
        return;
    new WindowFollower(question, parent->window());
}

void keepClearOfPanels(QWidget* question)
{
    const QScreen* screen = question->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect placed = question->frameGeometry();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!coversQuestions(window, question))
            continue;
        const QRect panel = window->frameGeometry();
        if (!panel.intersects(placed))
            continue;
        constexpr int gap = 8;
        if (panel.top() - gap - placed.height() >= area.top())
            placed.moveBottom(panel.top() - gap);
        else if (panel.bottom() + gap + placed.height() <= area.bottom())
            placed.moveTop(panel.bottom() + gap);
    }
    if (placed.topLeft() != question->frameGeometry().topLeft())
        question->move(placed.topLeft());
}

void keepQuestionsClearOfPanels()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* question = qobject_cast<QDialog*>(window);
            question && question->isVisible() && question->windowModality() != Qt::NonModal)
            keepClearOfPanels(question);
}

} // namespace tavrin
