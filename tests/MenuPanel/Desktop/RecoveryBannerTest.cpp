#include "MenuPanel/RecoveryBanner.h"
#include "Controls/Icons.h"
#include "Library/LibraryText.h"
#include "Project/Autosave.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <tuple>

namespace tavrin {
namespace {

using namespace tavrin::test;

const bool kOnTheXServer = preferTheXServer();

// The application's stage as far as the banner goes: it closes the banner when the state dealt with the offer.
struct BannerStage : AppStage {
    RecoveryBannerController* banners = nullptr;
    QStringList presented; // the bundles shown in editors
    void closeRecoveryBanner() override { banners->hide(); }
    void presentEditor(const RecordingProject& project, bool) override { presented << project.url; }
};

// The banner's controller over an application state whose auto-saved work was claimed at launch.
struct RecoveryWorld {
    QTemporaryDir scratch;
    QString settingsFile = scratch.filePath(QStringLiteral("Tavrin.conf"));
    QString autosaveFolder = scratch.filePath(QStringLiteral("Autosave"));
    Preferences preferences { settingsFile };
    BannerStage stage;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<RecoveryBannerController> banners;
    AutosaveRecord record;

    explicit RecoveryWorld(const QString& name = QStringLiteral("Product demo"))
    {
        Icons::install();
        const RecordingProject project = makeBundle(scratch.path(), name);
        record = { project.url, name, QDateTime::currentDateTimeUtc().addSecs(-300), project.render, project.edits };
        Autosave(autosaveFolder).write(record);
        model = std::make_unique<AppModel>(preferences, settingsFile, autosaveFolder, &stage);
        model->checkForRecovery();
        banners = std::make_unique<RecoveryBannerController>(*model);
        stage.banners = banners.get();
    }

    QString recovered() const { return Autosave(autosaveFolder).recoveredPath(); }

    int bannerWindows() const
    {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += qobject_cast<RecoveryBanner*>(window) && window->isVisible();
        return count;
    }
};

TEST(RecoveryBanner, RelativeDatesAreWordedByTheLocale)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(LibraryText::relativeNamed(now.addSecs(-300), now, english), QStringLiteral("5 minutes ago"));
    EXPECT_EQ(LibraryText::relativeNamed(now.addDays(-1), now, english), QStringLiteral("yesterday"));
    EXPECT_EQ(LibraryText::relativeNamed(now.addSecs(-3 * 3600), now, english), QStringLiteral("3 hours ago"));
}

// Shown twice, one banner: 780 wide at the top centre of the primary screen's work area; it never takes the focus
// from the window that has it.
TEST(RecoveryBanner, OneBannerAtTheTopCentreThatLeavesTheFocusAlone)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(serverForTheApplication()->startWindowManager());
    RecoveryWorld world;
    ASSERT_TRUE(world.model->pendingRecovery());

    QLineEdit focused;
    focused.setWindowTitle(QStringLiteral("Typing here"));
    focused.setGeometry(300, 400, 300, 40);
    focused.show();
    focused.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&focused, 20000));

    world.banners->show(*world.model->pendingRecovery());
    world.banners->show(*world.model->pendingRecovery());
    RecoveryBanner* banner = world.banners->banner();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(banner, 20000));
    EXPECT_EQ(world.bannerWindows(), 1);
    EXPECT_EQ(banner->width(), 780);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(waitTurningEvents([&] { return banner->frameGeometry().top() == area.top(); }));
    EXPECT_NEAR(banner->frameGeometry().center().x(), area.center().x(), 1);
    EXPECT_EQ(banner->title(), QStringLiteral("Unsaved changes to “Product demo”"));
    EXPECT_TRUE(banner->detail().startsWith(QStringLiteral("Tavrin quit before they were saved. Auto-saved ")));
    EXPECT_EQ(banner->closeButton()->toolTip(), QStringLiteral("Decide later — the offer stays in the tray panel"));
    keepGrab(banner->grab().toImage(), QStringLiteral("recovery-banner.png"));

    EXPECT_TRUE(focused.isActiveWindow());
    EXPECT_EQ(QApplication::activeWindow(), &focused);
    world.banners->hide();
}

// Close hides the banner and keeps the offer; Discard deletes recovered.json and clears the offer.
TEST(RecoveryBanner, CloseKeepsTheOfferAndDiscardRemovesIt)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    RecoveryWorld world;
    ASSERT_TRUE(QFile::exists(world.recovered()));

    world.banners->show(*world.model->pendingRecovery());
    ASSERT_TRUE(world.banners->banner());
    world.banners->banner()->closeButton()->click();
    EXPECT_EQ(world.banners->banner(), nullptr);
    EXPECT_TRUE(world.model->pendingRecovery().has_value());
    EXPECT_TRUE(QFile::exists(world.recovered()));

    world.banners->show(*world.model->pendingRecovery());
    QPointer<RecoveryBanner> shown = world.banners->banner();
    ASSERT_TRUE(shown);
    shown->discardButton()->click();
    EXPECT_FALSE(world.model->pendingRecovery().has_value());
    EXPECT_FALSE(QFile::exists(world.recovered()));
    EXPECT_TRUE(waitTurningEvents([&] { return !shown || !shown->isVisible(); }));
}

// A long name is cut in the middle; the buttons keep their full size.
TEST(RecoveryBanner, ALongNameIsCutInTheMiddle)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    const QString name = QStringLiteral("Quarterly review ") + QString(QStringLiteral("very long ")).repeated(20)
        + QStringLiteral("final cut");
    RecoveryWorld world(name);
    world.banners->show(*world.model->pendingRecovery());
    RecoveryBanner* banner = world.banners->banner();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(banner, 20000));
    const QString shown = banner->shownTitle();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Unsaved changes to “Qu"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("final cut”"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_GT(shown.size(), 40) << "the title takes the room the buttons leave";
    EXPECT_EQ(banner->width(), 780);
    EXPECT_GE(banner->openButton()->width(), banner->openButton()->sizeHint().width());
    EXPECT_GE(banner->discardButton()->width(), banner->discardButton()->sizeHint().width());
    keepGrab(banner->grab().toImage(), QStringLiteral("recovery-banner-long.png"));
    world.banners->hide();
}

// A name shows on one line in both banners whatever it holds: its line breaks read as spaces (cut to fit, the title
// would end at the first of them), quotes and markup as they stand, a name of 248 bytes cut in the middle; each
// banner is as high as with a short name.
TEST(RecoveryBanner, EveryNameShowsOnOneLine)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    struct Case {
        const char* label;
        QString name;
        QString line; // the name as it reads on one line
    };
    const QString longest = QStringLiteral("Quarterly review ") + QString(231, QLatin1Char('x'));
    const Case cases[] = {
        { "a hundred line breaks", QStringLiteral("L\n").repeated(100) + QStringLiteral("end"),
            QStringLiteral("L ").repeated(100) + QStringLiteral("end") },
        { "quotes and markup", QStringLiteral("M&N <b>m \"q\" %1 \u00e9"), QStringLiteral("M&N <b>m \"q\" %1 \u00e9") },
        { "248 bytes", longest, longest },
    };
    ASSERT_EQ(longest.toUtf8().size(), 248);
    const auto heightOf = [](RecoveryBanner& banner) {
        banner.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&banner, 20000));
        return banner.height();
    };
    RecoveryBanner shortRecovered(QStringLiteral("Demo"), 12);
    const int recoveredHeight = heightOf(shortRecovered);
    int offeredHeight = 0;
    {
        RecoveryWorld world;
        world.banners->show(*world.model->pendingRecovery());
        ASSERT_TRUE(world.banners->banner());
        offeredHeight = heightOf(*world.banners->banner());
        world.banners->hide();
    }
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecoveryWorld world(c.name);
        world.banners->show(*world.model->pendingRecovery());
        RecoveryBanner* offered = world.banners->banner();
        ASSERT_TRUE(offered);
        RecoveryBanner recovered(c.name, 12);
        for (const auto& [banner, opening, height] :
            { std::tuple(offered, QStringLiteral("Unsaved changes to \u201c"), offeredHeight),
                std::tuple(&recovered, QStringLiteral("Recovered \u201c"), recoveredHeight) }) {
            EXPECT_EQ(heightOf(*banner), height);
            const QString shown = banner->shownTitle();
            EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(opening + c.line.left(2))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(c.line.right(4) + QStringLiteral("\u201d"))) << shown.toStdString();
            keepGrab(banner->grab().toImage(), QStringLiteral("recovery-banner-name-%1.png").arg(++row));
        }
        world.banners->hide();
    }
}

// The detail says when the work was auto-saved at its end: at the banner's width it wraps rather than lose that
// end, and the banner grows to hold its lines. What is drawn there holds the whole sentence: the ink of its lines
// together is as wide as the sentence set on one line, less the spaces where it broke.
TEST(RecoveryBanner, TheDetailShowsWholeOnTheLinesItNeeds)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    RecoveryWorld world;
    const AutosaveRecord record = *world.model->pendingRecovery();
    world.banners->show(record, record.savedAt.addSecs(19));
    RecoveryBanner* banner = world.banners->banner();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(banner, 20000));
    ASSERT_EQ(banner->width(), RecoveryBanner::kWidth);
    ASSERT_EQ(banner->detail(), QStringLiteral("Tavrin quit before they were saved. Auto-saved 19 seconds ago."));
    const auto* detail = banner->findChild<QWidget*>(QStringLiteral("detail"));
    ASSERT_TRUE(detail);
    const QFontMetrics metrics(detail->font());
    ASSERT_GT(metrics.horizontalAdvance(banner->detail()), detail->width()) << "the sentence fits one line";

    const QImage shot = banner->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keepGrab(shot, QStringLiteral("recovery-banner-detail.png"));
    ASSERT_EQ(shot.size(), banner->size()) << "grabbed at one pixel a point";
    const QRect area = detail->geometry();
    // The banner's body (inside the margin its shadow takes) holds the detail's lines.
    EXPECT_TRUE(banner->rect().adjusted(16, 16, -16, -16).contains(area))
        << area.y() << "+" << area.height() << " in a banner " << banner->height() << " high";
    // Text is lighter than the body around it.
    const int ground = qGray(shot.pixel(area.left() - 4, area.center().y()));
    const auto ink = [&](int x, int y) { return qGray(shot.pixel(x, y)) > ground + 50; };
    struct Band {
        int left = INT_MAX;
        int right = -1;
        int bottom = 0;
    };
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = area.top(); y <= std::min(area.bottom() + 4, shot.height() - 1); ++y) {
        Band row;
        for (int x = area.left(); x <= area.right(); ++x)
            if (ink(x, y)) {
                row.left = std::min(row.left, x);
                row.right = x;
            }
        if (row.right < 0) {
            inBand = false;
            continue;
        }
        if (!inBand)
            bands.push_back(row);
        inBand = true;
        Band& band = bands.back();
        band.left = std::min(band.left, row.left);
        band.right = std::max(band.right, row.right);
        band.bottom = y;
    }
    ASSERT_GE(bands.size(), 2u) << "the detail wrapped";
    int drawn = 0;
    for (const Band& band : bands)
        drawn += band.right - band.left + 1;
    const int breaks = int(bands.size()) - 1;
    EXPECT_GE(drawn,
        metrics.horizontalAdvance(banner->detail()) - breaks * (metrics.horizontalAdvance(QLatin1Char(' ')) + 4) - 4)
        << "ink " << drawn << " px on " << bands.size() << " lines";
    EXPECT_LE(bands.back().bottom, area.bottom()) << "the last line is inside the detail's place";
    world.banners->hide();
}

// Recovered recordings wait behind the auto-saved work's banner and then show one at a time, each offered once:
// its name, how much of it was saved and Open Recording, without Discard. The state closing the auto-saved
// work's banner leaves a recording's up; Open opens the recording in an editor and brings the next.
TEST(RecoveryBanner, RecoveredRecordingsAreOfferedOneAfterAnother)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    RecoveryWorld world;
    const QString first = makeBundle(world.scratch.path(), QStringLiteral("First take")).url;
    const QString second = makeBundle(world.scratch.path(), QStringLiteral("Second take")).url;
    world.banners->show(*world.model->pendingRecovery());
    for (const QString& bundle : { first, second, first })
        world.banners->offerRecording(bundle);
    ASSERT_TRUE(world.banners->banner());
    EXPECT_EQ(world.banners->shownRecording(), QString()) << "the auto-saved work stays first";

    world.banners->banner()->closeButton()->click();
    RecoveryBanner* banner = world.banners->banner();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(banner, 20000));
    EXPECT_EQ(world.banners->shownRecording(), first);
    EXPECT_EQ(banner->title(), QStringLiteral("Recovered “First take”"));
    EXPECT_EQ(banner->detail(), QStringLiteral("Tavrin stopped while recording it. The 0:13 recorded until then were saved."));
    EXPECT_EQ(banner->discardButton(), nullptr);
    EXPECT_EQ(banner->openButton()->text(), QStringLiteral("Open Recording"));
    EXPECT_EQ(world.bannerWindows(), 1);
    keepGrab(banner->grab().toImage(), QStringLiteral("recovery-banner-recording.png"));

    world.model->discardRecovery();
    EXPECT_EQ(world.banners->shownRecording(), first);
    banner->openButton()->click();
    EXPECT_EQ(world.stage.presented, QStringList { first });
    EXPECT_EQ(world.banners->shownRecording(), second);
    world.banners->banner()->closeButton()->click();
    EXPECT_EQ(world.banners->banner(), nullptr);
    EXPECT_EQ(world.stage.presented, QStringList { first });
}

} // namespace
} // namespace tavrin
