#include "Controls/LiveCameraBadge.h"
#include "Capture/CameraPreviewSession.h"
#include "Controls/CaptureChip.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Platform/Camera/SharedCamera.h"
#include "Shell/CameraMirroring.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/FedCamera.h"
#include "TestSupport/Waiting.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

bool fedRuns(std::shared_ptr<FeedLine> line)
{
    std::lock_guard guard(line->lock);
    return bool(line->frames);
}

} // namespace

// Shown, the badge runs its camera under its client name and paints the camera's picture inside the circle, the
// green dot in its dark ring over the bottom-right corner, and nothing outside; hidden or destroyed, it lets the
// camera go.
TEST(LiveCameraBadge, ShowsTheCameraInACircleWhileShown)
{
    struct Case {
        double size;
        double dot;
        const char* name;
    };
    for (const Case& c : { Case { 26, 8, "badge-chip.png" }, Case { 96, 24, "badge-large.png" } }) {
        SCOPED_TRACE(c.name);
        auto line = std::make_shared<FeedLine>();
        CameraPreviewSession preview(sharingOpener(fedOpener(line)));
        auto badge = std::make_unique<LiveCameraBadge>("fed", "bar-chip", c.size, c.dot, preview);
        EXPECT_EQ(preview.runningDevice(), std::nullopt) << "a badge not on screen runs no camera";
        const int side = int(std::ceil(LiveCameraBadge::extent(c.size, c.dot)));
        EXPECT_EQ(badge->size(), QSize(side, side));

        badge->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(badge.get(), 20000));
        EXPECT_EQ(preview.runningDevice(), QStringLiteral("fed"));
        // A wide picture: blue where the circle crops it away at the sides, red in the middle.
        QImage picture = filled({ 160, 90 }, Qt::blue);
        QPainter(&picture).fillRect(35, 0, 90, 90, Qt::red);
        line->feed(picture);
        ASSERT_TRUE(waitTurningEvents([&] { return !preview.frame().isNull(); }));

        const QImage grab = badge->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        keepGrab(grab, QString::fromLatin1(c.name));
        const double r = c.size / 2;
        const QRectF dot = LiveCameraBadge::dotRect(c.size, c.dot);
        const auto at = [&](double x, double y) { return grab.pixel(int(x), int(y)); };
        EXPECT_TRUE(colourNear(at(r, r), Qt::red, 8)) << "the picture's middle at the circle's centre";
        EXPECT_TRUE(colourNear(at(2.5, r), Qt::red, 8)) << "the picture fills the circle, its sides cropped";
        EXPECT_TRUE(colourNear(at(r, 2.5), Qt::red, 8));
        EXPECT_EQ(qAlpha(at(1, 1)), 0) << "outside the circle";
        EXPECT_EQ(qAlpha(at(c.size - 2, 1)), 0);
        EXPECT_EQ(qAlpha(at(1, c.size - 2)), 0);
        EXPECT_TRUE(colourNear(at(dot.center().x(), dot.center().y()), CaptureStyle::green(), 8)) << "the dot";
        EXPECT_TRUE(colourNear(at(dot.left(), dot.center().y()), QColor(27, 27, 34), 24)) << "the dot's ring";
        EXPECT_GT(dot.right(), c.size) << "the dot hangs over the corner";

        badge->hide();
        EXPECT_EQ(preview.runningDevice(), std::nullopt);
        EXPECT_FALSE(fedRuns(line));
        badge->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(badge.get(), 20000));
        EXPECT_EQ(preview.runningDevice(), QStringLiteral("fed"));
        badge.reset();
        EXPECT_EQ(preview.runningDevice(), std::nullopt) << "a destroyed badge keeps no client";
        EXPECT_FALSE(fedRuns(line));
    }
}

// Another client's camera is not this badge's picture: while the session runs a camera other than the badge's,
// the badge shows its placeholder (a grey disc with a faint person); moving the badge's client to another camera
// runs that one.
TEST(LiveCameraBadge, ShowsOnlyItsOwnCamera)
{
    Icons::install();
    auto line = std::make_shared<FeedLine>();
    CameraPreviewSession preview(sharingOpener(fedOpener(line)));
    preview.setClient("bar-bubble", "fed"); // sorts before "bar-chip": the session runs this one
    LiveCameraBadge badge("other", "bar-chip", 40, 10, preview);
    badge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&badge, 20000));
    line->feed(filled({ 64, 48 }, Qt::red));
    ASSERT_TRUE(waitTurningEvents([&] { return !preview.frame().isNull(); }));
    const QImage placeholder = badge.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    keepGrab(placeholder, QStringLiteral("badge-placeholder.png"));
    EXPECT_FALSE(colourNear(placeholder.pixel(20, 20), Qt::red, 60));
    EXPECT_TRUE(colourNear(placeholder.pixel(20, 3), QColor(56, 56, 56), 6)) << "the grey disc, opaque";
    EXPECT_TRUE(colourNear(placeholder.pixel(3, 20), QColor(56, 56, 56), 6));
    int lightest = 0;
    for (int y = 6; y < 34; ++y)
        for (int x = 6; x < 34; ++x)
            lightest = std::max(lightest, qGray(placeholder.pixel(x, y)));
    EXPECT_GT(lightest, 56 + 25) << "the person symbol, lighter than the disc";

    preview.removeClient("bar-bubble");
    badge.setDeviceID("fed");
    EXPECT_EQ(preview.runningDevice(), QStringLiteral("fed"));
    line->feed(filled({ 64, 48 }, Qt::red));
    ASSERT_TRUE(waitTurningEvents([&] { return !preview.frame().isNull(); }));
    EXPECT_TRUE(colourNear(badge.grab().toImage().pixel(20, 20), Qt::red, 8));
}

// A chip led by a live badge: the camera's picture in the circle at the chip's leading end, the title after it
// clear of the badge, the chip wider by the badge than by a symbol; the camera runs while the chip shows, and a
// symbol again lets it go.
TEST(LiveCameraBadge, LeadsACaptureChip)
{
    ASSERT_TRUE(kOnTheXServer);
    Icons::install();
    auto line = std::make_shared<FeedLine>();
    CameraPreviewSession preview(sharingOpener(fedOpener(line)));
    QWidget window;
    window.setAttribute(Qt::WA_StyledBackground);
    window.setStyleSheet(QStringLiteral("background: #1e1e24;"));
    auto* chip = new CaptureChip(&window);
    chip->setMetrics(32, 12);
    chip->setTitle(QStringLiteral("Desk"));
    chip->setOn(true);
    chip->setLeadingSymbol(QStringLiteral("video"));
    const int withSymbol = chip->sizeHint().width();
    auto* badge = new LiveCameraBadge("fed", "bar-chip", 26, 8, preview);
    chip->setLeadingView(badge);
    EXPECT_EQ(chip->sizeHint().width(), withSymbol + badge->sizeHint().width() - qRound(12 * 1.3));
    chip->setGeometry(QRect(QPoint(10, 10), chip->sizeHint()));
    window.resize(chip->width() + 20, 52);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    EXPECT_EQ(preview.runningDevice(), QStringLiteral("fed"));
    line->feed(filled({ 64, 48 }, Qt::red));
    ASSERT_TRUE(waitTurningEvents([&] { return !preview.frame().isNull(); }));
    QTest::qWait(50);
    const QImage grab = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    keepGrab(grab, QStringLiteral("chip-with-camera-badge.png"));
    const QRect circle = badge->geometry().translated(chip->pos());
    EXPECT_EQ(circle.center().y(), chip->geometry().center().y()) << "centred in the chip's height";
    EXPECT_TRUE(colourNear(grab.pixel(circle.left() + 13, circle.top() + 13), Qt::red, 8)) << "the picture";
    EXPECT_GE(circle.left(), chip->x() + 4) << "inside the pill's rounded end";
    EXPECT_EQ(chip->findChildren<LiveCameraBadge*>().size(), 1);

    chip->setLeadingView(nullptr);
    EXPECT_EQ(preview.runningDevice(), std::nullopt) << "the badge went, and its client with it";
    EXPECT_EQ(chip->sizeHint().width(), withSymbol);
}

// The picture is mirrored as the recording's bubble and its export draw it, so it does not flip when recording
// starts: the preferences' camera look decides, and a change of it turns the shown picture at once.
TEST(LiveCameraBadge, MirrorsAsTheRecordingWill)
{
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("Tavrin.conf")));
    auto line = std::make_shared<FeedLine>();
    CameraPreviewSession preview(sharingOpener(fedOpener(line)));
    LiveCameraBadge badge("fed", "bar-chip", 40, 0, preview);
    badge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&badge, 20000));
    // Red on the camera's left, blue on its right.
    QImage picture = filled({ 64, 64 }, Qt::blue);
    QPainter(&picture).fillRect(0, 0, 32, 64, Qt::red);
    line->feed(picture);
    ASSERT_TRUE(waitTurningEvents([&] { return !preview.frame().isNull(); }));

    followMirroring(badge, preferences);
    for (const bool mirrored : { false, true }) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as the camera sees");
        RenderSettings look = preferences.render();
        look.camera.mirrored = mirrored;
        preferences.setRender(look);
        EXPECT_EQ(badge.mirrored(), mirrored);
        const QImage grab = badge.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        keepGrab(grab, mirrored ? QStringLiteral("badge-mirrored.png") : QStringLiteral("badge-unmirrored.png"));
        EXPECT_TRUE(colourNear(grab.pixel(10, 20), mirrored ? Qt::blue : Qt::red, 8));
        EXPECT_TRUE(colourNear(grab.pixel(30, 20), mirrored ? Qt::red : Qt::blue, 8));
    }
}
