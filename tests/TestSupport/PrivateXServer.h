#pragma once

#include "Waiting.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <sys/types.h>

struct xcb_connection_t;

namespace tavrin::test {

// An Xvfb of the test's own (1920x1080x24, RandR), optionally with openbox as window manager, so that tests
// running in parallel never share a pointer, a stacking order or a window manager. DISPLAY points at it while
// it exists; everything started is stopped in the destructor.
class PrivateXServer {
public:
    explicit PrivateXServer(const QStringList& extraArguments = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool running() const { return m_xvfb > 0; }
    QString display() const { return m_display; }

    // Starts openbox and waits until it announces itself (_NET_SUPPORTING_WM_CHECK).
    bool startWindowManager();

    // Starts xcompmgr and waits until it owns the compositing manager selection (_NET_WM_CM_S0).
    bool startCompositingManager();
    // Ends it and waits until the selection has no owner.
    bool stopCompositingManager();

    // Starts trayer as the tray host: a panel of another program's, 300 × 32 at the top left of the screen, orange
    // (#ff8800), that takes tray icons into it (XEmbed). Waits until it owns the tray selection (_NET_SYSTEM_TRAY_S0)
    // and its panel shows.
    bool startTrayHost();
    static QRect trayHostPanel() { return QRect(0, 0, 300, 32); }

    // The compositing manager's process (-1 before it starts), for tests that hold it still.
    pid_t compositingManager() const { return m_compositingManager; }

    // Runs xdotool with the arguments on this display; true on exit status 0.
    bool xdotool(const QStringList& arguments) const;

private:
    QString m_display;
    QByteArray m_previousDisplay;
    pid_t m_xvfb = -1;
    pid_t m_windowManager = -1;
    pid_t m_compositingManager = -1;
    pid_t m_trayHost = -1;
    // The connection that waited for the window manager stays open while the server runs: a test's own
    // connection then never takes over its resource ids, which a probe window may still hold on a busy server.
    xcb_connection_t* m_probeConnection = nullptr;
};

// An X server of the test program's own for its QApplication, so real windows, xdotool's keys and pointer and
// global key grabs are shared with no other test. Call it in a static initializer, before the application
// connects (it makes Qt use xcb). It is never destroyed (the application's connection outlives static
// destructors); the server ends with the process. extraArguments as PrivateXServer's (a screen of another size:
// "-screen", "0", "1024x768x24").
PrivateXServer* serverForTheApplication(const QStringList& extraArguments = {});

// A plain X window painted by the server in one colour (its background pixel), for grabs and window lists.
struct TestWindow {
    xcb_connection_t* connection = nullptr;
    uint32_t id = 0;

    // Creates and maps the window at rect (root pixels). Without a window manager, overrideRedirect keeps it
    // exactly where asked.
    TestWindow(xcb_connection_t* c, int x, int y, int width, int height, uint32_t rgb, const QString& title = {},
               const QByteArray& wmClass = {}, bool overrideRedirect = false);
    ~TestWindow();
    void destroy();
    void setProperty(const char* name, const char* type, int format, const void* data, uint32_t count);
};

} // namespace tavrin::test
