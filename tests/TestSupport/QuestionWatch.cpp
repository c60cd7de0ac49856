/*
 * Asks the window manager, not Qt, how windows are stacked and which one is active. The stacking
 * functions fetch Desktop's front-to-back list anew on each call and match X window ids, so an
 * answer is a snapshot that may need polling. OtherProgramWindow adds a competing window by
 * running xmessage, waiting for its id and activating it.
 */
#include "TestSupport/QuestionWatch.h"

#include "Platform/X11/Desktop.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace tavrin::test {

bool inFrontOfOurWindows(const QWidget* question)
{
    QList<uint32_t> ours;
    // internalWinId is checked first because winId would create a native window for a widget that
    // has none.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->internalWinId())
            ours.append(uint32_t(window->winId()));
    const QList<WindowInfo> stacked = Desktop().windowsFrontToBack();
    for (const WindowInfo& window : stacked) {
        // This test comes before the one below because a visible question is itself among ours.
        if (window.id == uint32_t(question->winId()))
            return true;
        if (ours.contains(window.id))
            return false;
    }
    return false;
}

// Going from front to back, the answer is settled on reaching window: true if the question came
// earlier. If window is not listed, the result is false.
bool standsAbove(const QWidget* question, const QWidget* window)
{
    bool questionSeen = false;
    for (const WindowInfo& listed : Desktop().windowsFrontToBack()) {
        if (listed.id == uint32_t(question->winId()))
            questionSeen = true;
        else if (listed.id == uint32_t(window->winId()))
            return questionSeen;
    }
    return false;
}

QString stackingNow()
{
    QStringList listed;
    for (const WindowInfo& window : Desktop().windowsFrontToBack())
        listed << QStringLiteral("[%1 %2]").arg(window.title).arg(window.id);
    return listed.join(QLatin1Char(' '));
}

uint32_t activeWindowNow()
{
    // Output that is not a number becomes 0.
    return commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") }).trimmed().toUInt();
}

OtherProgramWindow::OtherProgramWindow(const PrivateXServer& server)
{
    m_process.start(QStringLiteral("xmessage"),
        { QStringLiteral("-geometry"), QStringLiteral("+1500+40"), QStringLiteral("Another program") });
    waitFor(
        [&] {
            // xdotool prints one id per line, and the first is taken. No match yet parses as 0,
            // which keeps the wait going; if it runs out, m_id stays 0 and shows() is false.
            m_id = commandOutput(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                    QStringLiteral("^Xmessage$") })
                       .section(QLatin1Char('\n'), 0, 0)
                       .trimmed()
                       .toUInt();
            return m_id != 0;
        },
        20);
    if (m_id)
        server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_id) });
}

OtherProgramWindow::~OtherProgramWindow()
{
    m_process.kill();
    m_process.waitForFinished();
}

} // namespace tavrin::test
