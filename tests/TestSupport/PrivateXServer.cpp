/*
 * Runs an Xvfb for the tests and, on request, a compositing manager, a window manager and a tray
 * host inside it. The constructor learns the display number through a pipe and puts it in DISPLAY,
 * which the destructor restores. Each start method spawns its program and then watches the X
 * server over a connection of its own until the program's effect shows there, so a true result
 * means it is ready for use. TestWindow creates plain windows on a connection its caller owns, and
 * also serves as the probe for the window manager.
 */
#include "PrivateXServer.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/CommandLine.h"

#include <QThread>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tavrin::test {

namespace {

uint32_t internAtom(xcb_connection_t* c, const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so a selection can be
    // watched before its owner has started. A failed request gives 0, which is no atom.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : 0;
    free(reply);
    return atom;
}

} // namespace

PrivateXServer::PrivateXServer(const QStringList& extraArguments)
    : m_previousDisplay(qgetenv("DISPLAY"))
{
    // Two servers starting at the same moment (parallel tests) can pick the same display number; the loser
    // exits with "server already running" before naming its display, and is started again.
    QByteArray number;
    for (int attempt = 0; attempt < 5 && number.isEmpty(); ++attempt) {
        if (attempt)
            QThread::msleep(100);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        QStringList arguments {"Xvfb",      "-displayfd", QString::number(fds[1]), "-screen",   "0", "1920x1080x24",
                               "-nolisten", "tcp",        "-noreset",              "+extension", "RANDR"};
        arguments += extraArguments;
        m_xvfb = spawnWithTheTest(arguments, fds[1]);
        // The child must hold the last write end: if it exits without naming a display, the read
        // below then meets the end of the pipe and the next attempt starts without waiting out the
        // 30 s.
        close(fds[1]);
        pollfd readable {fds[0], POLLIN, 0};
        // Xvfb writes the number and a newline, so "99\n" leaves "99" here and makes the display
        // ":99".
        while (poll(&readable, 1, 30000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number.append(c);
        }
        close(fds[0]);
        // Clears away the failed server before another attempt overwrites its pid.
        if (number.isEmpty())
            endChild(m_xvfb);
    }
    // After five failures DISPLAY is left as it was and m_display stays empty.
    if (number.isEmpty())
        return;
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", m_display.toLocal8Bit());
}

PrivateXServer::~PrivateXServer()
{
    // The probe connection and the programs that are clients of the server go first, the server
    // itself last.
    if (m_probeConnection)
        xcb_disconnect(m_probeConnection);
    endChild(m_trayHost);
    endChild(m_compositingManager);
    endChild(m_windowManager);
    endChild(m_xvfb);
    qputenv("DISPLAY", m_previousDisplay);
}

PrivateXServer* serverForTheApplication(const QStringList& extraArguments)
{
    auto* server = new PrivateXServer(extraArguments); // outlives the application's connection: never destroyed
    // Qt chooses its platform plugin when the application object is constructed, so this has to
    // run before that.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return server;
}

namespace {

// Waits until the compositing manager selection (_NET_WM_CM_S0) is owned, or not.
bool waitForCompositingManager(const QString& display, bool owned)
{
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const uint32_t selection = internAtom(c, "_NET_WM_CM_S0");
    // One loop serves both directions: it ends when the ownership equals the state asked for.
    const bool reached = waitFor([&] {
        xcb_get_selection_owner_reply_t* reply
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
        const bool isOwned = reply && reply->owner != XCB_WINDOW_NONE;
        free(reply);
        return isOwned == owned;
    });
    xcb_disconnect(c);
    return reached;
}

} // namespace

bool PrivateXServer::startCompositingManager()
{
    m_compositingManager = spawnWithTheTest({"xcompmgr"});
    return waitForCompositingManager(m_display, true);
}

bool PrivateXServer::stopCompositingManager()
{
    // The X server drops a selection when its owner's connection closes, so the end of the process
    // shows up as an unowned selection.
    endChild(m_compositingManager);
    return waitForCompositingManager(m_display, false);
}

bool PrivateXServer::startWindowManager()
{
    m_windowManager = spawnWithTheTest({"openbox", "--sm-disable"});
    // A repeated start would otherwise lose the connection kept from the previous one.
    if (m_probeConnection)
        xcb_disconnect(m_probeConnection);
    xcb_connection_t* c = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    bool up = waitFor([&] {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // The property holds one window id, which is 4 bytes; a property that is not set has
        // length 0.
        const bool present = reply && xcb_get_property_value_length(reply) == 4;
        free(reply);
        return present;
    });
    // openbox announces itself before it manages windows; a probe window that it reparents shows it does.
    // A window mapped while it starts up may stay unmanaged, so probes are remade until one is taken.
    if (up) {
        // Each probe gets 0.3 s to be taken. It is destroyed at the end of its round, so at most
        // one exists at a time.
        up = waitFor([&] {
            TestWindow probe(c, 0, 0, 10, 10, 0);
            return waitFor(
                [&] {
                    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe.id), nullptr);
                    // A window starts as a child of the root; a window manager that frames it
                    // gives it another parent.
                    const bool managed = tree && tree->parent != root;
                    free(tree);
                    return managed;
                },
                0.3);
        });
    }
    // The connection stays open after the return; the next start or the destructor closes it.
    m_probeConnection = c;
    return up;
}

bool PrivateXServer::startTrayHost()
{
    const QRect panel = trayHostPanel();
    m_trayHost = spawnWithTheTest({ "trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
        QString::number(panel.width()), "--heighttype", "pixel", "--height", QString::number(panel.height()),
        "--SetDockType", "true", "--transparent", "true", "--alpha", "0", "--tint", "0xff8800" });
    xcb_connection_t* c = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t selection = internAtom(c, "_NET_SYSTEM_TRAY_S0");
    // Owning the tray selection comes before painting, so this is only the first of two
    // conditions.
    bool up = waitFor([&] {
        xcb_get_selection_owner_reply_t* reply
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        free(reply);
        return owned;
    });
    // The panel is painted where it was asked for: its middle shows the tint.
    up = up && waitFor([&] {
        const QPoint middle = panel.center();
        // Reads a single pixel from the root window, with all planes, so it gets what is on the
        // screen there whichever window drew it.
        xcb_get_image_reply_t* image = xcb_get_image_reply(c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(middle.x()), int16_t(middle.y()), 1, 1, ~0u),
            nullptr);
        uint32_t pixel = 0;
        // Without usable image data the pixel stays 0, which fails the colour test below and leads
        // to another try.
        if (image && xcb_get_image_data_length(image) >= 4)
            std::memcpy(&pixel, xcb_get_image_data(image), 4);
        free(image);
        // The tint as trayer blends it (#fe8700 on a 24-bit screen).
        const int red = int(pixel >> 16 & 0xff), green = int(pixel >> 8 & 0xff), blue = int(pixel & 0xff);
        // For #fe8700, red 254 is above 240, green 135 is 1 away from 136, and blue 0 is below 16.
        // The margins allow for rounding in the blend.
        return red > 0xf0 && std::abs(green - 0x88) < 0x10 && blue < 0x10;
    });
    xcb_disconnect(c);
    return up;
}

bool PrivateXServer::xdotool(const QStringList& arguments) const
{
    // The display is not passed on here; the tool depends on the DISPLAY set by the constructor.
    return runCommand(QStringLiteral("xdotool"), arguments, 10000);
}

TestWindow::TestWindow(xcb_connection_t* c, int x, int y, int width, int height, uint32_t rgb, const QString& title,
                       const QByteArray& wmClass, bool overrideRedirect)
    : connection(c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    id = xcb_generate_id(c);
    // X reads these values in the order of their mask bits, so the background pixel has to come
    // before override-redirect.
    const uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(x), int16_t(y), uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (!title.isEmpty()) {
        const QByteArray utf8 = title.toUtf8();
        // The title is stored twice: as UTF-8 for window managers that read _NET_WM_NAME, and
        // below in the older WM_NAME, whose STRING type is Latin-1.
        setProperty("_NET_WM_NAME", "UTF8_STRING", 8, utf8.constData(), uint32_t(utf8.size()));
        const QByteArray latin = title.toLatin1();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(latin.size()),
                            latin.constData());
    }
    // The bytes go out as given. WM_CLASS is an instance name and a class name, each ended by a
    // null byte, so the caller's array must contain both terminators.
    if (!wmClass.isEmpty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(wmClass.size()), wmClass.constData());
    // Ask the window manager for the place we chose (it may still cascade windows without this).
    struct {
        // Laid out as WM_NORMAL_HINTS is sent: 1 + 4 + 6 + 2 + 2 + 3 = 18 fields of 32 bits, the
        // 18 passed below. Adding or reordering a field would shift all that follow.
        uint32_t flags, pad[4], minW, minH, maxW, maxH, incW, incH, minAspect[2], maxAspect[2], baseW, baseH, gravity;
    } hints {};
    // Only position and size are flagged as valid, so the minimum, maximum and other fields can
    // stay 0.
    hints.flags = 1 | 2 | 4 | 8; // USPosition | USSize | PPosition | PSize
    hints.pad[0] = uint32_t(x);
    hints.pad[1] = uint32_t(y);
    hints.pad[2] = uint32_t(width);
    hints.pad[3] = uint32_t(height);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, &hints);
    // Mapped last, because a window manager reads the title, class and hints when it takes up the
    // window.
    xcb_map_window(c, id);
    // xcb buffers requests; without the flush the window might not appear until some later call
    // sends them.
    xcb_flush(c);
}

TestWindow::~TestWindow()
{
    destroy();
}

void TestWindow::destroy()
{
    if (!id)
        return;
    // The connection is borrowed, so it must still be open here, also when the destructor makes
    // this call.
    xcb_destroy_window(connection, id);
    xcb_flush(connection);
    // Marks the window as gone, so that destroying it by hand and then letting the destructor run
    // sends only one request.
    id = 0;
}

void TestWindow::setProperty(const char* name, const char* type, int format, const void* data, uint32_t count)
{
    // The count is in units of the format, not in bytes: a 5-byte text at format 8 counts 5, one
    // window id at format 32 counts 1.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, name),
                        internAtom(connection, type), uint8_t(format), count, data);
    xcb_flush(connection);
}

} // namespace tavrin::test
