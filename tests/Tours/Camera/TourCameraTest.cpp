#include "Tours/TourCamera.h"

#include "Overlays/FloatingPanel.h"
#include "Platform/X11/ShellHints.h"
#include "Shell/WindowLevel.h"
#include "Support/Error.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Waiting.h"
#include "Tours/TourLog.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A screen of 2560 × 1600 pixels, so that a 1000 × 600 point window with its margin fits also at twice the
// scale; openbox frames the windows and xcompmgr composites them, as on a desktop.
PrivateXServer* const kServer = [] {
    auto* server = new PrivateXServer({ QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("2560x1600x24") });
    // The offscreen child keeps its platform, with an X server there all the same.
    if (qgetenv("TAVRIN_CAMERA_TEST_CHILD") != "offscreen")
        qputenv("QT_QPA_PLATFORM", "xcb");
    return server;
}();
// The "openbox" and "offscreen" children have the window manager alone.
const bool kDesktop = kServer->startWindowManager()
    && (!qEnvironmentVariableIsEmpty("TAVRIN_CAMERA_TEST_CHILD") || kServer->startCompositingManager());

constexpr QRgb kBlue = 0xff2050d0;
constexpr QRgb kGreen = 0xff30b040;
constexpr QRgb kRed = 0xffd03020;

std::unique_ptr<QWidget> window(QRect frame, QRgb colour, bool frameless = true)
{
    auto widget = std::make_unique<QWidget>(nullptr, frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
    widget->setWindowTitle(QStringLiteral("Camera"));
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(colour));
    widget->setPalette(palette);
    widget->setGeometry(frame);
    return widget;
}

// Shows the window and waits until it stands where it was put.
bool shown(QWidget& widget)
{
    const QRect frame = widget.geometry();
    widget.show();
    return QTest::qWaitForWindowExposed(&widget, 20000)
        && waitTurningEvents([&] { return widget.geometry() == frame; });
}

QString message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

// A floating panel as the application makes them: a blue body inside a 20-point margin that is clear where a
// compositing manager makes the window translucent, and cut away where none does.
class Panel : public QWidget {
public:
    explicit Panel(QRect frame)
    {
        FloatingPanel::prepare(this);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setGeometry(frame);
        FloatingPanel::cutTo(this, QRegion(body()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        FloatingPanel::clear(painter, rect());
        painter.fillRect(body(), QColor(kBlue));
    }

private:
    QRect body() const { return rect().adjusted(20, 20, -20, -20); }
};

class TourCameraTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kDesktop) << "openbox and xcompmgr";
        ASSERT_TRUE(m_folder.isValid());
    }

    // Shoots until the pixel at `probe` shows `colour` (the compositing manager paints a new window a moment
    // after it maps); the picture of the last shot.
    QImage shootUntil(const QList<QWidget*>& windows, const QString& name, QPoint probe, QRgb colour)
    {
        QImage picture;
        waitTurningEvents([&] {
            m_camera.shoot(windows, name);
            picture = QImage(path(name));
            return picture.valid(probe) && picture.pixel(probe) == colour;
        });
        return picture;
    }
    QString path(const QString& name) const { return m_folder.filePath(name + QStringLiteral(".png")); }

    // A floating panel over a green window of the application: its picture holds the panel's body and nothing of
    // the window beneath, in the panel's margin or around it.
    void expectTheFloatingPanelAlone(const QString& name)
    {
        auto beneath = window(QRect(300, 200, 900, 600), kGreen);
        ASSERT_TRUE(shown(*beneath));
        Panel panel(QRect(500, 400, 400, 160));
        ASSERT_TRUE(shown(panel));
        const double ratio = panel.devicePixelRatio();
        const QPoint middle = QPoint(36 + 200, 36 + 80) * ratio;
        const QImage picture = shootUntil({ &panel }, name, middle, kBlue);
        keepGrab(picture, QStringLiteral("tour-camera-%1.png").arg(name));
        EXPECT_EQ(picture.size(), QSize(472, 232) * ratio);
        EXPECT_EQ(picture.pixel(middle), kBlue);
        for (const QPoint margin : { QPoint(40, 40), QPoint(36 + 10, 36 + 80), QPoint(36 + 390, 36 + 150),
                 QPoint(36 + 200, 36 + 5), QPoint(10, 10) })
            EXPECT_EQ(qAlpha(picture.pixel(margin * ratio)), 0) << margin.x() << "," << margin.y();
    }

    QTemporaryDir m_folder;
    TourLog m_log;
    TourCamera m_camera { m_folder.path(), m_log, [] { return true; } };
};

} // namespace

// A frameless window in the middle: the window with 36 transparent points around it, at the screen's pixel
// ratio; a window of another program over that rectangle is not in the picture, over the window or its margin.
TEST_F(TourCameraTest, ShootsTheWindowWithATransparentMarginAndNothingElse)
{
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect frame(0, 0, 1000, 600);
    frame.moveCenter(screen.center());
    auto subject = window(frame, kBlue);
    ASSERT_TRUE(shown(*subject));
    // Another client's window, on top, over the subject's corner and its margin (root pixels).
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const QPoint corner = (frame.topLeft() - QPoint(30, 30)) * ratio;
    TestWindow red(other, corner.x(), corner.y(), int(200 * ratio), int(200 * ratio), 0xff0000, {}, {}, true);
    xcb_flush(other);

    const QPoint centre = QPoint(536, 336) * ratio;
    const QImage picture = shootUntil({ subject.get() }, QStringLiteral("middle"), centre, kBlue);
    keepGrab(picture, QStringLiteral("tour-camera-middle.png"));
    EXPECT_EQ(picture.size(), QSize(int(1072 * ratio), int(672 * ratio)));
    for (const QPoint inMargin : { QPoint(2, 2), QPoint(10, 300), QPoint(1060, 660) })
        EXPECT_EQ(qAlpha(picture.pixel(inMargin * ratio)), 0) << inMargin.x() << "," << inMargin.y();
    // Where the other program's window covers the subject, the subject shows.
    EXPECT_EQ(picture.pixel(QPoint(40, 40) * ratio), kBlue);
    EXPECT_EQ(qAlpha(picture.pixel(QPoint(20, 20) * ratio)), 0) << "the other window in the margin";
    red.destroy();
    xcb_disconnect(other);
}

// A floating panel's picture shows the panel alone, with a compositing manager (the window translucent) and
// without one (the window cut to its body), over a window of the application; the second desktop runs as a child.
TEST_F(TourCameraTest, AFloatingPanelShowsAloneWithAndWithoutACompositingManager)
{
    ASSERT_TRUE(compositingManagerRuns());
    expectTheFloatingPanelAlone(QStringLiteral("floating-composited"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRIN_CAMERA_TEST_CHILD"), QStringLiteral("openbox"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=TourCameraTest.DISABLED_FloatingPanelWithoutCompositingManager") });
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST_F(TourCameraTest, DISABLED_FloatingPanelWithoutCompositingManager)
{
    if (qgetenv("TAVRIN_CAMERA_TEST_CHILD") != "openbox")
        GTEST_SKIP() << "runs only as the child of AFloatingPanelShowsAloneWithAndWithoutACompositingManager";
    ASSERT_FALSE(compositingManagerRuns());
    expectTheFloatingPanelAlone(QStringLiteral("floating-cut"));
}

// Under twice the scale the same window gives twice the pixels. Runs as a child: Qt reads the factor once.
TEST_F(TourCameraTest, ShootsAtTheScreensPixelRatio)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=TourCameraTest.ShootsTheWindowWithATransparentMarginAndNothingElse") });
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("middle.png  2144x1344"))) << out.toStdString();
}

// Near the screen's edge the margin is cut there; a framed window shows with its title bar, and two windows are
// laid in their stacking order, the upper one over the lower.
TEST_F(TourCameraTest, CutsAtTheScreenEdgeAndStacksFramedWindows)
{
    auto corner = window(QRect(10, 12, 400, 300), kBlue);
    ASSERT_TRUE(shown(*corner));
    const QImage cut = shootUntil({ corner.get() }, QStringLiteral("corner"), QPoint(100, 100), kBlue);
    EXPECT_EQ(cut.size(), QSize(10 + 400 + 36, 12 + 300 + 36));
    corner->hide();

    auto framed = window(QRect(600, 400, 500, 300), kBlue, false);
    ASSERT_TRUE(shown(*framed));
    const QRect client = framed->geometry();
    const QRect outer = framed->frameGeometry();
    ASSERT_GT(outer.height(), client.height()) << "openbox gives the window a title bar";
    auto upper = window(QRect(client.center(), QSize(500, 300)), kGreen);
    ASSERT_TRUE(shown(*upper));
    upper->raise();
    const QRect both = outer.united(upper->frameGeometry()).adjusted(-36, -36, 36, 36);
    const QPoint overlap = client.center() + QPoint(20, 20) - both.topLeft();
    // Listed lower first: the stacking decides, not the list.
    const QImage picture
        = shootUntil({ upper.get(), framed.get() }, QStringLiteral("stacked"), overlap, kGreen);
    keepGrab(picture, QStringLiteral("tour-camera-stacked.png"));
    EXPECT_EQ(picture.size(), both.size());
    EXPECT_EQ(picture.pixel(overlap), kGreen);
    EXPECT_EQ(picture.pixel(client.topLeft() + QPoint(20, 20) - both.topLeft()), kBlue);
    const QPoint titleBar = QPoint(outer.center().x(), outer.top() + (client.top() - outer.top()) / 2) - both.topLeft();
    EXPECT_EQ(qAlpha(picture.pixel(titleBar)), 255) << "the title bar is in the picture";
    EXPECT_NE(picture.pixel(titleBar), kBlue);
}

// The failures and the drawn fallback: the line of each shot is the log's.
TEST_F(TourCameraTest, FailuresAndTheDrawnFallback)
{
    EXPECT_EQ(message([&] { m_camera.shoot({}, QStringLiteral("x")); }), QStringLiteral("nothing on screen for x"));
    auto hidden = window(QRect(100, 100, 300, 200), kBlue);
    hidden->winId();
    EXPECT_EQ(message([&] { m_camera.shoot({ hidden.get() }, QStringLiteral("x")); }),
        QStringLiteral("the screen capture cannot see the x window"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x"))));

    // Drawn, every window stands at its place on the transparent margin, a window over the window it belongs to
    // however the list orders them: the red one, which belongs to the blue one, is listed first.
    const QString logFile = m_folder.filePath(QStringLiteral("tour.log"));
    const TourLog log(logFile);
    const TourCamera drawing(m_folder.path(), log, [] { return false; });
    auto first = window(QRect(100, 100, 300, 200), kBlue);
    auto second = window(QRect(300, 250, 300, 200), kGreen);
    auto belonging = window(QRect(150, 150, 100, 100), kRed);
    belonging->setParent(first.get(), belonging->windowFlags());
    belonging->setGeometry(QRect(150, 150, 100, 100));
    for (QWidget* shownWindow : { first.get(), second.get(), belonging.get() })
        ASSERT_TRUE(shown(*shownWindow));
    drawing.shoot({ belonging.get(), first.get(), second.get() }, QStringLiteral("drawn"));
    const QImage picture(path(QStringLiteral("drawn")));
    const double ratio = first->devicePixelRatio();
    EXPECT_EQ(picture.size(), QSize(572, 422) * ratio) << "the windows' union with its margin";
    // In the picture the union's corner (100, 100) lies at (36, 36).
    const auto at = [&](int x, int y) { return picture.pixel(QPoint(x - 64, y - 64) * ratio); };
    EXPECT_EQ(at(120, 120), kBlue);
    EXPECT_EQ(at(200, 200), kRed);
    EXPECT_EQ(at(350, 280), kGreen) << "the later window over the earlier one";
    EXPECT_EQ(at(550, 400), kGreen);
    for (const QPoint clear : { QPoint(80, 80), QPoint(150, 400), QPoint(550, 200), QPoint(630, 480) })
        EXPECT_EQ(qAlpha(at(clear.x(), clear.y())), 0) << clear.x() << "," << clear.y();
    QFile written(logFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("  ✓ drawn.png  572x422 (drawn)\n"));
}

// The application's windows: visible, wider than 40 points, of the level asked, not the one left out, never the
// tray icon's.
TEST_F(TourCameraTest, ListsTheApplicationsOwnWindows)
{
    auto editor = window(QRect(100, 100, 600, 400), kBlue);
    auto bar = window(QRect(200, 600, 500, 60), kGreen);
    WindowLevel::set(bar.get(), WindowLevel::captureBar);
    auto banner = window(QRect(800, 100, 300, 80), kGreen);
    WindowLevel::set(banner.get(), WindowLevel::floating);
    auto narrow = window(QRect(800, 400, 40, 300), kGreen);
    auto wide = window(QRect(900, 400, 41, 300), kGreen);
    auto tray = window(QRect(1200, 400, 200, 200), kGreen);
    WindowLevel::markTray(tray.get());
    auto hidden = window(QRect(1200, 700, 200, 200), kGreen);
    for (QWidget* shownWindow : { editor.get(), bar.get(), banner.get(), narrow.get(), wide.get(), tray.get() })
        ASSERT_TRUE(shown(*shownWindow));

    const auto listed = [](std::optional<int> level, const QWidget* excluding) {
        QSet<QWidget*> windows;
        for (QWidget* w : TourCamera::appWindows(level, excluding))
            windows.insert(w);
        return windows;
    };
    EXPECT_EQ(listed(std::nullopt, nullptr), (QSet<QWidget*> { editor.get(), bar.get(), banner.get(), wide.get() }));
    EXPECT_EQ(listed(std::nullopt, editor.get()), (QSet<QWidget*> { bar.get(), banner.get(), wide.get() }));
    EXPECT_EQ(listed(WindowLevel::captureBar, nullptr), (QSet<QWidget*> { bar.get() }));
    EXPECT_EQ(listed(WindowLevel::floating, nullptr), (QSet<QWidget*> { banner.get() }));
}

// Off Qt's xcb platform a window id is no X window id (it could name another program's window): the camera draws.
TEST_F(TourCameraTest, OffTheXcbPlatformTheWindowIsDrawn)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TAVRIN_CAMERA_TEST_CHILD"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=TourCameraOffscreen.DISABLED_Child") });
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("  ✓ offscreen.png  372x272 (drawn)"))) << out.toStdString();
}

TEST(TourCameraOffscreen, DISABLED_Child)
{
    if (qgetenv("TAVRIN_CAMERA_TEST_CHILD") != "offscreen")
        GTEST_SKIP() << "runs only as the child of OffTheXcbPlatformTheWindowIsDrawn";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QTemporaryDir folder;
    const TourLog log;
    const TourCamera camera(folder.path(), log);
    auto subject = window(QRect(100, 100, 300, 200), kBlue);
    subject->show();
    camera.shoot({ subject.get() }, QStringLiteral("offscreen"));
    const QImage drawnSubject(folder.filePath(QStringLiteral("offscreen.png")));
    EXPECT_EQ(drawnSubject.pixel(36 + 150, 36 + 100), kBlue);
    EXPECT_EQ(qAlpha(drawnSubject.pixel(10, 10)), 0) << "the margin";

    // A floating panel, cut to its body without a compositing manager, is drawn without what lies outside it.
    ASSERT_FALSE(compositingManagerRuns());
    Panel panel(QRect(500, 400, 400, 160));
    panel.show();
    camera.shoot({ &panel }, QStringLiteral("panel"));
    const QImage drawnPanel(folder.filePath(QStringLiteral("panel.png")));
    ASSERT_EQ(drawnPanel.size(), QSize(472, 232));
    EXPECT_EQ(drawnPanel.pixel(36 + 200, 36 + 80), kBlue);
    for (const QPoint margin : { QPoint(4, 4), QPoint(10, 80), QPoint(200, 5), QPoint(390, 150) })
        EXPECT_EQ(qAlpha(drawnPanel.pixel(margin + QPoint(36, 36))), 0) << margin.x() << "," << margin.y();
}
