#pragma once

#include <QProcess>
#include <QString>

#include <cstdint>

class QWidget;

namespace tavrin::test {

class PrivateXServer;

// What the window manager does with a question of this process: where it stacks it and who has the keyboard.

// Whether the question is in front of every other window of this process that the window manager lists.
bool inFrontOfOurWindows(const QWidget* question);

// Whether the window manager stacks the question above window (both listed).
bool standsAbove(const QWidget* question, const QWidget* window);

// The windows the window manager lists, front first, as "[title id]", for a failure's message.
QString stackingNow();

// The window that has the keyboard, as the window manager says (_NET_ACTIVE_WINDOW).
uint32_t activeWindowNow();

// Another program's window on the desktop, which the window manager may give the keyboard to: xmessage's, activated
// once so that the window manager has it in its list of windows to fall back to. It goes with this object.
class OtherProgramWindow {
public:
    explicit OtherProgramWindow(const PrivateXServer& server);
    ~OtherProgramWindow();
    bool shows() const { return m_id != 0; }
    uint32_t id() const { return m_id; }

private:
    QProcess m_process;
    uint32_t m_id = 0;
};

} // namespace tavrin::test
