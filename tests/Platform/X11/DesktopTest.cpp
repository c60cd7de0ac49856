#include "Platform/X11/Desktop.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Error.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateXServer.h"

#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
    uint32_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    uint32_t atom(const char* name) const
    {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const uint32_t value = reply->atom;
        free(reply);
        return value;
    }
};

std::optional<WindowInfo> find(const QList<WindowInfo>& windows, uint32_t id)
{
    for (const WindowInfo& window : windows)
        if (window.id == id)
            return window;
    return std::nullopt;
}

QList<uint32_t> ids(const QList<WindowInfo>& windows, const QList<uint32_t>& among)
{
    QList<uint32_t> result;
    for (const WindowInfo& window : windows)
        if (among.contains(window.id))
            result.append(window.id);
    return result;
}

} // namespace

TEST(DesktopScale, ReadsXftDpiFromTheResources)
{
    const struct {
        const char* resources;
        double scale;
    } cases[] = {
        {"Xft.dpi:\t96\n", 1.0},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
        {"Xft.dpi: 192", 2.0},
        {"Xft.dpi:\t72\n", 1.0},           // never below 1
        {"Xcursor.size:\t24\n", 1.0},      // no entry
        {"Xft.dpi:\tlarge\n", 1.0},        // not a number
        {"*.dpi:\t192\nXft.dpiX:\t192\n", 1.0}, // other keys are not Xft.dpi
        {"", 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(desktopScaleFromResources(c.resources), c.scale) << c.resources;
}

TEST(Desktop, WithoutAnXServerSaysSoInASentence)
{
    const QByteArray previous = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":987654");
    try {
        Desktop desktop;
        FAIL() << "connected to a display that does not exist";
    } catch (const X11Error& error) {
        EXPECT_EQ(error.kind(), X11Error::Kind::NoDisplay);
        EXPECT_EQ(error.message(), "Tavrin cannot reach the X11 display.");
        EXPECT_TRUE(error.detail().contains(":987654"));
    }
    qputenv("DISPLAY", previous);
}

TEST(DesktopDisplays, ListsMonitorsWithStableIdsSizesAndScale)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Desktop desktop;
    const QList<DisplayInfo> first = desktop.displays();
    ASSERT_EQ(first.size(), 1);
    EXPECT_NE(first[0].id, 0u); // a RandR output
    EXPECT_EQ(first[0].frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(first[0].pixelSize, QSize(1920, 1080));
    EXPECT_EQ(first[0].scale, 1.0);
    EXPECT_EQ(desktop.displays(), first);

    // A monitor defined without outputs gets its own stable id. (xrandr rather than xcb: libxcb-randr 1.15's
    // xcb_randr_set_monitor sends an uninitialised length.)
    Connection x;
    const uint32_t name = x.atom("TAVRIN-RIGHT");
    ASSERT_TRUE(runCommand("xrandr", {"--setmonitor", "TAVRIN-RIGHT", "960/250x1080/280+960+0", "none"}, 10000));
    ASSERT_TRUE(waitFor([&] { return desktop.displays().size() == 2; }));
    const QList<DisplayInfo> two = desktop.displays();
    const auto right = std::find_if(two.begin(), two.end(), [](const DisplayInfo& d) { return d.name == "TAVRIN-RIGHT"; });
    ASSERT_NE(right, two.end());
    EXPECT_EQ(right->id, name | 0x80000000u);
    EXPECT_EQ(right->frame, QRectF(960, 0, 960, 1080));
    EXPECT_EQ(desktop.displays(), two);
    EXPECT_TRUE(two.contains(first[0]));

    // With Xft.dpi at 192 everything in points halves; pixels stay.
    const QByteArray resources = "Xft.dpi:\t192\n";
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        uint32_t(resources.size()), resources.constData());
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr)); // set before the desktop looks
    ASSERT_TRUE(runCommand("xrandr", {"--delmonitor", "TAVRIN-RIGHT"}, 10000));
    ASSERT_TRUE(waitFor([&] { return desktop.displays().size() == 1; }));
    const DisplayInfo scaled = desktop.displays().first();
    EXPECT_EQ(desktop.scale(), 2.0);
    EXPECT_EQ(scaled.id, first[0].id);
    EXPECT_EQ(scaled.frame, QRectF(0, 0, 960, 540));
    EXPECT_EQ(scaled.pixelSize, QSize(1920, 1080));
    EXPECT_EQ(scaled.scale, 2.0);
}

TEST(DesktopWindows, ComeFrontToBackWithTitlesApplicationsAndFrames)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.startWindowManager());
    Connection x;
    Desktop desktop;
    TestWindow a(x.c, 100, 100, 300, 200, 0xff0000, QStringLiteral("Alpha — ünïcode"), QByteArray("alpha\0Alphaapp\0", 15));
    ASSERT_TRUE(waitFor([&] { return find(desktop.windowsFrontToBack(), a.id).has_value(); }));
    TestWindow b(x.c, 200, 150, 300, 200, 0x00ff00, QStringLiteral("Beta"), QByteArray("beta\0Betaapp\0", 13));
    ASSERT_TRUE(waitFor([&] { return find(desktop.windowsFrontToBack(), b.id).has_value(); }));
    // No WM_CLASS: the application is named after the process in _NET_WM_PID.
    TestWindow c(x.c, 300, 200, 300, 200, 0x0000ff, QStringLiteral("Gamma"));
    const uint32_t pid = uint32_t(getpid());
    c.setProperty("_NET_WM_PID", "CARDINAL", 32, &pid, 1);
    // A round trip on this connection: the server has set it before the desktop's own connection looks (once in
    // CI the desktop read the window without it).
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    const QList<uint32_t> ours {a.id, b.id, c.id};
    ASSERT_TRUE(waitFor([&] { return ids(desktop.windowsFrontToBack(), ours).size() == 3; }));

    // New windows open on top: the last one created is the frontmost (once openbox has stacked it, which on a
    // busy machine can come after it is listed).
    waitFor([&] { return ids(desktop.windowsFrontToBack(), ours) == QList<uint32_t> {c.id, b.id, a.id}; });
    QList<WindowInfo> windows = desktop.windowsFrontToBack();
    EXPECT_EQ(ids(windows, ours), (QList<uint32_t> {c.id, b.id, a.id}));
    const WindowInfo alpha = *find(windows, a.id);
    EXPECT_EQ(alpha.title, QStringLiteral("Alpha — ünïcode"));
    EXPECT_EQ(alpha.applicationName, "Alphaapp");
    EXPECT_TRUE(alpha.onScreen);
    EXPECT_FALSE(alpha.minimized);
    const WindowInfo gamma = *find(windows, c.id);
    EXPECT_EQ(gamma.applicationName,
              QCoreApplication::applicationFilePath().section('/', -1).left(15)); // the kernel keeps 15 characters
    EXPECT_EQ(gamma.processId, int64_t(pid));

    // The frame holds the client area plus openbox's decorations (a title bar above it).
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, a.id, x.root(), 0, 0), nullptr);
    ASSERT_NE(origin, nullptr);
    const QRectF client(origin->dst_x, origin->dst_y, 300, 200);
    free(origin);
    EXPECT_TRUE(alpha.frame.contains(client)) << alpha.frame.x() << "," << alpha.frame.y();
    EXPECT_GT(alpha.frame.height(), client.height());
    EXPECT_EQ(desktop.windowFrame(a.id), alpha.frame);

    // Raising the backmost brings it to the front.
    ASSERT_TRUE(server.xdotool({"windowactivate", "--sync", QString::number(a.id)}));
    ASSERT_TRUE(waitFor([&] { return ids(desktop.windowsFrontToBack(), ours).first() == a.id; }));
    EXPECT_EQ(ids(desktop.windowsFrontToBack(), ours), (QList<uint32_t> {a.id, c.id, b.id}));

    // Minimized windows stay listed, marked as such.
    ASSERT_TRUE(server.xdotool({"windowminimize", "--sync", QString::number(b.id)}));
    ASSERT_TRUE(waitFor([&] { return find(desktop.windowsFrontToBack(), b.id)->minimized; }));
    EXPECT_FALSE(find(desktop.windowsFrontToBack(), b.id)->onScreen);

    // A closed window is simply absent.
    c.destroy();
    ASSERT_TRUE(waitFor([&] { return !desktop.windowFrame(c.id).has_value(); }));
    EXPECT_FALSE(desktop.window(c.id).has_value());
    EXPECT_FALSE(find(desktop.windowsFrontToBack(), c.id).has_value());
}

TEST(DesktopWindows, WithoutAWindowManagerListsMappedTopLevelsAndLegacyTitles)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    Desktop desktop;
    TestWindow lower(x.c, 10, 10, 100, 100, 0xff0000);
    TestWindow upper(x.c, 50, 50, 100, 100, 0x00ff00);
    // A title only in WM_NAME, Latin-1.
    const char latin[] = "caf\xe9";
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, upper.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4, latin);
    // A flush only sends the request; the desktop asks over a connection of its own, which the server may serve
    // first. A round trip on this connection means the server has set the title.
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    ASSERT_TRUE(waitFor([&] { return ids(desktop.windowsFrontToBack(), {lower.id, upper.id}).size() == 2; }));
    const QList<WindowInfo> windows = desktop.windowsFrontToBack();
    EXPECT_EQ(ids(windows, {lower.id, upper.id}), (QList<uint32_t> {upper.id, lower.id}));
    EXPECT_EQ(find(windows, upper.id)->title, QStringLiteral("café"));
    EXPECT_EQ(find(windows, lower.id)->frame, QRectF(10, 10, 100, 100));
}

// Windows that bypass the window manager are listed on their own, topmost first, with their process; they are
// never among the windows a recording may target.
TEST(DesktopWindows, ThoseThatBypassTheWindowManagerAreListedApart)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.startWindowManager());
    Connection x;
    Desktop desktop;
    TestWindow managed(x.c, 10, 10, 200, 100, 0xff0000, QStringLiteral("Managed"));
    TestWindow lower(x.c, 300, 300, 100, 100, 0x00ff00, {}, {}, true);
    TestWindow upper(x.c, 350, 350, 100, 100, 0x0000ff, {}, {}, true);
    const uint32_t pid = uint32_t(getpid());
    upper.setProperty("_NET_WM_PID", "CARDINAL", 32, &pid, 1);
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    ASSERT_TRUE(waitFor([&] { return find(desktop.windowsFrontToBack(), managed.id).has_value(); }));
    const QList<WindowInfo> bypassing = desktop.windowsBypassingManager();
    EXPECT_EQ(ids(bypassing, {lower.id, upper.id, managed.id}), (QList<uint32_t> {upper.id, lower.id}));
    EXPECT_EQ(find(bypassing, upper.id)->processId, int64_t(pid));
    EXPECT_EQ(find(bypassing, lower.id)->frame, QRectF(300, 300, 100, 100));
    EXPECT_FALSE(find(desktop.windowsFrontToBack(), upper.id).has_value());
}
