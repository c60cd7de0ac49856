// The screenshot library sidebar on the X server over a real library: its footer against the 1 GB limit, the
// clear-history popover, the search with its own Escape inside the editor view, the tabs and drops of files.
// Grabs of the sidebar and the popover are kept for a person to look at.
#include "ScreenshotWindow/LibraryGrid.h"
#include "ScreenshotWindow/LibrarySidebar.h"

#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/ToggleSwitch.h"
#include "Library/LibraryDropZone.h"
#include "Library/StorageMeter.h"
#include "Project/OneShotTimer.h"
#include "ScreenshotWindow/ScreenshotClearPopover.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/RecordingPrompter.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/SwitchPicture.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

using Tab = ScreenshotSidebarModel::Tab;

class IdleTimer final : public OneShotTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override { }
    void stop() override { }
    bool isActive() const override { return false; }
};

// A raw item as the test writes it into raw.json: its size and how many days old it is.
struct Raw {
    qint64 bytes;
    int daysOld = 0;
};

// A sidebar alone in a window, over a library whose auto-clear starts off (stored so in its settings file).
class SidebarWorld {
public:
    SidebarWorld()
        : settings(writeSettings(dir.filePath(QStringLiteral("Tavrin.conf"))))
        , library(dir.filePath(QStringLiteral("Library/Screenshots")), settings)
        , workspace(library, nullptr, [] { return std::make_unique<IdleTimer>(); })
    {
        applyApplicationLook();
        Icons::install();
        window.setWindowTitle(QStringLiteral("Screenshot library"));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        sidebar = new LibrarySidebar(workspace, settings, &window);
        sidebar->setFixedWidth(256);
        column->addWidget(sidebar);
        window.resize(256, 760);
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowExposed(&window, 20000) && QTest::qWaitForWindowActive(&window, 20000);
    }

    // Stores real pictures as raw items, then writes their sizes and ages into raw.json by hand (the oldest
    // first in the list given) and reads the library again.
    void setRaw(const std::vector<Raw>& raws)
    {
        QImage pixels(QSize(16, 12), QImage::Format_RGB32);
        pixels.fill(QColor(200, 80, 40));
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            pixels.save(&buffer, "PNG");
        }
        for (std::size_t i = 0; i < raws.size(); ++i)
            ASSERT_TRUE(library.addRaw(png, QStringLiteral("png"), ImageSource::captured));
        QFile index(library.root() + QStringLiteral("/raw.json"));
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        QJsonArray records = QJsonDocument::fromJson(index.readAll()).array();
        index.close();
        ASSERT_EQ(records.size(), qsizetype(raws.size()));
        const double now = ReferenceDate::now().seconds;
        for (qsizetype i = 0; i < records.size(); ++i) {
            // raw.json lists the newest first.
            const Raw& raw = raws[raws.size() - 1 - std::size_t(i)];
            QJsonObject record = records[i].toObject();
            record[QStringLiteral("byteSize")] = double(raw.bytes);
            record[QStringLiteral("created")] = now - raw.daysOld * 86400.0 - double(raws.size()) + double(i);
            records[i] = record;
        }
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
        index.close();
        library.reload();
    }

    static QString writeSettings(const QString& file)
    {
        QSettings(file, QSettings::IniFormat).setValue(QLatin1String(ScreenshotLibrary::autoClearKey), false);
        return file;
    }

    QTemporaryDir dir;
    QString settings;
    ScreenshotLibrary library;
    ScreenshotWorkspace workspace;
    QWidget window;
    LibrarySidebar* sidebar = nullptr;
};

// The colour of the storage meter's bar at a share of its width.
QColor barColour(StorageMeter* meter, double share = 0.1)
{
    const QImage grab = meter->grab().toImage();
    return grab.pixelColor(int(grab.width() * share), grab.height() - 2);
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
        && std::abs(a.blue() - b.blue()) < 12;
}

void click(QWidget* widget, QPoint at = {})
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

void dropFiles(QWidget* target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
}

} // namespace

// The footer against the limit, with hand-written sizes: at exactly 1 GB nothing is over and the bar is full in
// the accent colour; one byte more and the note, the limit text and the bar turn orange. Switching auto-clear on
// clears the oldest raw screenshots at once, and the footer follows.
TEST(LibrarySidebar, FooterWeighsTheLibraryAgainstOneGigabyte)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    applyApplicationLook();
    const Palette palette = Palette::current();
    struct Case {
        const char* name;
        std::vector<Raw> raws;
        QString note;
        bool over;
        QString limit;
        QString clearSize;
    };
    const Case cases[] = {
        { "exactly 1 GB", { { 600'000'000, 3 }, { 400'000'000, 1 } },
            QStringLiteral("Off. Nothing is removed until you clear it."), false, QStringLiteral("1 GB"),
            QStringLiteral("1 GB") },
        { "one byte over", { { 600'000'000, 3 }, { 400'000'001, 1 } },
            QStringLiteral("Off \u00b7 0 KB over. Turning it on clears the oldest raw screenshots now."), true,
            QStringLiteral("over 1 GB"), QStringLiteral("1 GB") },
        { "half", { { 500'000'000, 1 } }, QStringLiteral("Off. Nothing is removed until you clear it."), false,
            QStringLiteral("1 GB"), QStringLiteral("500 MB") },
    };
    for (const Case& c : cases) {
        SidebarWorld world;
        world.setRaw(c.raws);
        ASSERT_TRUE(world.show()) << c.name;
        LibrarySidebar& sidebar = *world.sidebar;
        EXPECT_EQ(sidebar.autoClearNote()->text(), c.note) << c.name;
        EXPECT_EQ(sidebar.autoClearNote()->palette().color(QPalette::WindowText),
            c.over ? palette.orange : palette.secondaryText)
            << c.name;
        EXPECT_FALSE(sidebar.autoClearSwitch()->isChecked()) << c.name;
        EXPECT_EQ(sidebar.storage()->isOver(), c.over) << c.name;
        EXPECT_EQ(sidebar.storage()->limitText(), c.limit) << c.name;
        EXPECT_EQ(sidebar.clearSizeText(), c.clearSize) << c.name;
        const QColor bar = barColour(sidebar.storage());
        EXPECT_TRUE(near(bar, c.over ? palette.orange : palette.accent)) << c.name << " " << bar.name().toStdString();
        const QColor end = barColour(sidebar.storage(), 0.97);
        EXPECT_EQ(near(end, bar), c.clearSize == QStringLiteral("1 GB")) << c.name << " the bar's far end, full or not";
    }

    // Turning auto-clear on while over: the oldest raw screenshot goes and everything below the meter follows.
    SidebarWorld world;
    world.setRaw({ { 600'000'000, 3 }, { 400'000'001, 1 } });
    ASSERT_TRUE(world.show());
    click(world.sidebar->autoClearSwitch());
    EXPECT_TRUE(world.library.autoClear());
    ASSERT_EQ(world.library.raw().size(), 1u);
    EXPECT_EQ(world.library.raw().front().byteSize, 400'000'001);
    EXPECT_EQ(world.sidebar->autoClearNote()->text(),
        QStringLiteral("Over 1 GB, the oldest raw screenshots go first. Projects are kept."));
    EXPECT_FALSE(world.sidebar->storage()->isOver());
    EXPECT_EQ(world.sidebar->clearSizeText(), QStringLiteral("400 MB"));
    EXPECT_TRUE(near(barColour(world.sidebar->storage()), palette.accent));
}

// The header's Search and Import symbols stand out from the sidebar as its title does (the theme's own symbols,
// drawn for light windows, all but vanished on it).
TEST(LibrarySidebar, TheHeaderSymbolsStandOut)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    SidebarWorld world;
    ASSERT_TRUE(world.show());
    keepGrab(world.window.grab().toImage(), QStringLiteral("library-sidebar-header.png"));
    for (QToolButton* button : { world.sidebar->searchButton(), world.sidebar->importButton() }) {
        const QImage image = button->grab().toImage();
        const int ground = qGray(image.pixel(1, 1));
        int contrast = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                contrast = std::max(contrast, std::abs(qGray(image.pixel(x, y)) - ground));
        EXPECT_GT(contrast, 150) << button->toolTip().toStdString();
    }
}

// The auto-clear switch stays under the pointer when it is clicked on and off again (its note changes length with
// it, and the note once grew a line and pushed it), so a second click at the same place toggles it back.
TEST(LibrarySidebar, TheAutoClearSwitchStaysWhereItIsClicked)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    SidebarWorld world;
    world.setRaw({ { 1'000'000, 1 } });
    ASSERT_TRUE(world.show());
    QAbstractButton* toggle = world.sidebar->autoClearSwitch();
    // The word-wrapped note settles the footer's height over a few layout passes after the window shows.
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
    const QPoint place = toggle->mapTo(&world.window, toggle->rect().center());
    for (const bool on : { true, false }) {
        SCOPED_TRACE(on ? "on" : "off");
        QWidget* under = world.window.childAt(place);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&world.window, place));
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
        EXPECT_EQ(world.library.autoClear(), on) << "the click at the same place reached the switch";
        EXPECT_EQ(toggle->mapTo(&world.window, toggle->rect().center()), place);
        if (on)
            keepGrab(world.window.grab().toImage(), QStringLiteral("library-sidebar-auto-clear-on.png"));
    }
}

// The auto-clear row ends in a small switch with its label hidden, not a check box, which a click turns on.
TEST(LibrarySidebar, AutoClearIsASwitchThatAClickTurnsOn)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    SidebarWorld world;
    world.setRaw({ { 1'000'000, 1 } });
    ASSERT_TRUE(world.show());
    QAbstractButton* toggle = world.sidebar->autoClearSwitch();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Auto-clear history"));
    expectASwitchThatAClickTurnsOn(
        *toggle, [&] { return world.library.autoClear(); }, QStringLiteral("screenshots-auto-clear-switch"));
}

// The bar's share: used over limit, never past full; a limit of 0 counts as 1, so any use fills it.
TEST(LibrarySidebar, StorageBarFillsByShareAndALimitOfZeroFillsIt)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    struct Case {
        qint64 used, limit;
        double fill;
    };
    const Case cases[] = { { 0, 1'000'000'000, 0 }, { 250'000'000, 1'000'000'000, 0.25 },
        { 3'000'000'000, 1'000'000'000, 1 }, { 1, 0, 1 }, { 0, 0, 0 } };
    StorageMeter meter(QStringLiteral("Screenshots"));
    meter.resize(228, meter.sizeHint().height());
    for (const Case& c : cases) {
        meter.setUsage(c.used, c.limit);
        EXPECT_DOUBLE_EQ(meter.fill(), c.fill) << c.used << " of " << c.limit;
    }
    meter.setUsage(1, 0);
    const QImage grab = meter.grab().toImage();
    EXPECT_TRUE(near(grab.pixelColor(grab.width() - 4, grab.height() - 2), Palette::current().orange))
        << "the bar's far end is filled";
}

// The popover: raw ticked, exports not, any age; the rows count both kinds for the age, the clear button what is
// ticked, disabled at nothing; a click on a row flips it; Clear removes and closes; every opening starts afresh;
// the note about the open canvas shows only with one.
TEST(LibrarySidebar, ClearHistoryPopoverCountsWhatAClearingWouldFree)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    SidebarWorld world;
    world.setRaw({ { 2'500'000, 100 }, { 1'000'000, 40 }, { 500'000, 0 } });
    ASSERT_TRUE(world.show());
    LibrarySidebar& sidebar = *world.sidebar;
    EXPECT_EQ(sidebar.clearSizeText(), QStringLiteral("4 MB"));

    click(sidebar.clearButton());
    ScreenshotClearPopover* popover = sidebar.clearPopover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, 20000));
    EXPECT_EQ(popover->windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    EXPECT_GE(popover->geometry().left(), sidebar.clearButton()->mapToGlobal(QPoint()).x())
        << "the popover hangs off the button's trailing edge";
    EXPECT_TRUE(popover->includesRaw());
    EXPECT_FALSE(popover->includesExports());
    EXPECT_EQ(popover->ageChoice()->currentText(), QStringLiteral("Any age"));
    EXPECT_EQ(popover->rawDetail(), QStringLiteral("3 items \u00b7 captured, imported, pasted"));
    EXPECT_EQ(popover->rawBytes(), QStringLiteral("4 MB"));
    EXPECT_EQ(popover->exportsDetail(), QStringLiteral("0 items \u00b7 files you saved elsewhere are untouched"));
    EXPECT_EQ(popover->clearButton()->text(), QStringLiteral("Clear \u00b7 free 4 MB"));
    EXPECT_TRUE(popover->clearButton()->isEnabled());
    EXPECT_TRUE(popover->canvasNote()->isVisibleTo(popover)) << "the workspace has a canvas open";

    // Exports with nothing old enough add nothing; the row flips from a click beside its box.
    const QPoint besideTheBox(popover->exportsRow()->width() / 2, popover->exportsRow()->height() / 2);
    click(popover->exportsRow(), besideTheBox);
    EXPECT_TRUE(popover->includesExports());
    EXPECT_EQ(popover->clearButton()->text(), QStringLiteral("Clear \u00b7 free 4 MB"));

    struct Age {
        int index;
        QString detail;
        QString bytes;
    };
    const Age ages[] = {
        { 1, QStringLiteral("2 items \u00b7 captured, imported, pasted"), QStringLiteral("3.5 MB") },
        { 2, QStringLiteral("2 items \u00b7 captured, imported, pasted"), QStringLiteral("3.5 MB") },
        { 3, QStringLiteral("1 item \u00b7 captured, imported, pasted"), QStringLiteral("2.5 MB") },
    };
    for (const Age& age : ages) {
        popover->ageChoice()->setCurrentIndex(age.index);
        EXPECT_EQ(popover->rawDetail(), age.detail) << age.index;
        EXPECT_EQ(popover->rawBytes(), age.bytes) << age.index;
        EXPECT_EQ(popover->clearButton()->text(), QStringLiteral("Clear \u00b7 free ") + age.bytes) << age.index;
    }

    // Nothing ticked: nothing to clear, while the rows keep their figures.
    click(popover->exportsRow(), besideTheBox);
    click(popover->rawRow(), QPoint(popover->rawRow()->width() / 2, popover->rawRow()->height() / 2));
    EXPECT_FALSE(popover->includesRaw());
    EXPECT_FALSE(popover->clearButton()->isEnabled());
    EXPECT_EQ(popover->clearButton()->text(), QStringLiteral("Clear \u00b7 free 0 KB"));
    EXPECT_EQ(popover->rawDetail(), QStringLiteral("1 item \u00b7 captured, imported, pasted"));
    click(popover->rawRow(), QPoint(popover->rawRow()->width() / 2, popover->rawRow()->height() / 2));
    keepGrab(popover->grab().toImage(), QStringLiteral("screenshot-clear-popover.png"));

    // Clear at 90 days: the 100-day-old screenshot goes, and the popover closes.
    click(popover->clearButton());
    ASSERT_TRUE(waitTurningEvents([&] { return !sidebar.clearPopover(); }));
    EXPECT_EQ(world.library.raw().size(), 2u);
    EXPECT_EQ(sidebar.clearSizeText(), QStringLiteral("1.5 MB"));

    // Opened again: the first choices, and at 90 days nothing is old enough any more.
    click(sidebar.clearButton());
    popover = sidebar.clearPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->includesRaw());
    EXPECT_FALSE(popover->includesExports());
    EXPECT_EQ(popover->ageChoice()->currentText(), QStringLiteral("Any age"));
    EXPECT_EQ(popover->rawDetail(), QStringLiteral("2 items \u00b7 captured, imported, pasted"));
    popover->ageChoice()->setCurrentIndex(3);
    EXPECT_EQ(popover->rawDetail(), QStringLiteral("0 items \u00b7 captured, imported, pasted"));
    EXPECT_FALSE(popover->clearButton()->isEnabled());

    // No canvas open: no note. Escape closes without clearing.
    world.library.setProtectedCanvas(std::nullopt);
    EXPECT_FALSE(popover->canvasNote()->isVisibleTo(popover));
    QTest::keyClick(popover, Qt::Key_Escape);
    ASSERT_TRUE(waitTurningEvents([&] { return !sidebar.clearPopover(); }));
    EXPECT_EQ(world.library.raw().size(), 2u);
}

// The tabs count the whole lists and pick what shows (the legend only with Raw, the drop zone with both); a
// dropped picture is imported and shows the Raw tab, a dropped file named as a picture that holds none is told and
// changes nothing.
TEST(LibrarySidebar, TabsAndDroppedFiles)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    SidebarWorld world;
    world.setRaw({ { 120'000, 2 }, { 80'000, 0 } });
    ASSERT_TRUE(world.show());
    LibrarySidebar& sidebar = *world.sidebar;
    EXPECT_EQ(sidebar.tabTitle(Tab::raw), QStringLiteral("Raw 2"));
    EXPECT_EQ(sidebar.tabTitle(Tab::exports), QStringLiteral("Exports 0"));
    EXPECT_TRUE(sidebar.legend()->isVisible());
    keepGrab(sidebar.grab().toImage(), QStringLiteral("screenshot-library-sidebar.png"));

    click(sidebar.tabs(), sidebar.tabRect(Tab::exports).center());
    EXPECT_EQ(sidebar.model().tab(), Tab::exports);
    EXPECT_FALSE(sidebar.legend()->isVisible());
    EXPECT_TRUE(sidebar.dropZone()->isVisible());
    EXPECT_FALSE(sidebar.gridArea(Tab::raw)->isVisible());
    EXPECT_TRUE(sidebar.gridArea(Tab::exports)->isVisible());

    const QString notes = world.dir.filePath(QStringLiteral("notes.png"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    {
        RecordingPrompter prompter;
        dropFiles(&sidebar, { notes });
        ASSERT_TRUE(waitTurningEvents([&] { return !prompter.alerts.empty(); }));
        EXPECT_EQ(
            prompter.alertTexts(), QStringList { QStringLiteral("\u201cnotes.png\u201d could not be imported.") });
    }
    EXPECT_EQ(world.library.raw().size(), 2u);
    EXPECT_EQ(sidebar.model().tab(), Tab::exports) << "nothing was added";

    QImage picture(QSize(30, 20), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString shot = world.dir.filePath(QStringLiteral("Dropped shot.png"));
    ASSERT_TRUE(picture.save(shot));
    dropFiles(&sidebar, { shot });
    ASSERT_TRUE(waitTurningEvents([&] { return world.library.raw().size() == 3; }));
    EXPECT_EQ(world.library.raw().front().name, QStringLiteral("Dropped shot"));
    ASSERT_TRUE(waitTurningEvents([&] { return sidebar.model().tab() == Tab::raw; }));
    EXPECT_EQ(sidebar.tabTitle(Tab::raw), QStringLiteral("Raw 3"));
    EXPECT_TRUE(sidebar.legend()->isVisible());

    // The tab's grid shows the items under the search; the tab's count stays the whole list's.
    LibraryGrid* grid = sidebar.grid(Tab::raw);
    ASSERT_TRUE(grid && grid->isVisible());
    EXPECT_EQ(grid->tileCount(), 3);
    click(sidebar.searchButton());
    QTest::keyClicks(sidebar.searchField(), QStringLiteral("dropped"));
    EXPECT_EQ(grid->tileCount(), 1);
    EXPECT_EQ(sidebar.tabTitle(Tab::raw), QStringLiteral("Raw 3"));
    QTest::keyClick(sidebar.searchField(), Qt::Key_Escape);
    EXPECT_EQ(grid->tileCount(), 3);
    EXPECT_EQ(sidebar.grid(Tab::exports)->message().isEmpty(), false) << "no saved canvas yet";
    QTest::qWait(300);
    keepGrab(sidebar.grab().toImage(), QStringLiteral("screenshot-library-sidebar-tiles.png"));
}

// The screenshots window's ways into the library, its Import button's file panel and a drop on the sidebar, tell
// the pictures they refuse (too large, cut short, damaged) in one alert each, and store only the picture among
// them. A file named as a picture that holds none is told as well.
TEST(LibrarySidebar, ImportsTellThePicturesTheyRefuse)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    RecordingPrompter prompter;
    SidebarWorld world;
    ASSERT_TRUE(world.show());
    const QStringList refused = writeRefusedPictures(world.dir.path());
    QImage picture(QSize(30, 20), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString good = world.dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(picture.save(good));
    const QString notes = world.dir.filePath(QStringLiteral("notes.png"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    prompter.files = QStringList(refused) << good;
    click(world.sidebar->importButton());
    ASSERT_EQ(prompter.alerts.size(), 1u);
    EXPECT_EQ(prompter.alerts[0].text,
        QStringLiteral(
            "\u201chuge.png\u201d, \u201chalf.heic\u201d, \u201ccut.png\u201d and \u201ccut.jpg\u201d could not be "
            "imported."));
    EXPECT_EQ(world.library.raw().size(), 1u);

    dropFiles(world.sidebar, { notes, refused[1] });
    ASSERT_TRUE(waitTurningEvents([&] { return prompter.alerts.size() == 2u; }));
    EXPECT_EQ(prompter.alerts[1].text,
        QStringLiteral("\u201cnotes.png\u201d and \u201chalf.heic\u201d could not be imported."));
    EXPECT_EQ(prompter.alerts[1].detail,
        QStringLiteral("\u201cnotes.png\u201d cannot be read: it is damaged or cut short.\n"
                       "\u201chalf.heic\u201d cannot be read: it is damaged or cut short."));
    EXPECT_EQ(world.library.raw().size(), 1u);
}

// In the editor view: the magnifier opens the search with the focus in it; Escape there closes and empties it and
// reaches no shortcut of the window (the canvas selection stays); hiding the sidebar closes an open search and
// keeps the tab.
TEST(LibrarySidebar, EscapeInTheSearchClosesItAndKeepsTheCanvasSelection)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    applyApplicationLook();
    Icons::install();
    SidebarWorld base;
    Preferences preferences(base.dir.filePath(QStringLiteral("Editor.conf")));
    ScreenshotEditorModel model(base.workspace, nullptr, std::nullopt, preferences);
    base.setRaw({ { 5000, 0 } });
    const std::optional<QUuid> image = base.workspace.add(base.library.raw().front());
    ASSERT_TRUE(image);
    model.setSelectedImage(image);
    model.settle();
    model.setShowsLibrary(true);
    ScreenshotEditorView view(&model);
    // Escape anywhere else in the window is its Cancel, which takes the canvas selection away.
    view.resize(1352, 760);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 20000));
    LibrarySidebar* sidebar = view.librarySidebar();
    ASSERT_TRUE(sidebar->isVisible());

    click(sidebar->searchButton());
    QLineEdit* field = sidebar->searchField();
    ASSERT_TRUE(field->isVisible());
    ASSERT_TRUE(waitTurningEvents([&] { return field->hasFocus(); }));
    EXPECT_TRUE(model.searchingLibrary());
    QTest::keyClicks(field, QStringLiteral("png"));
    EXPECT_EQ(sidebar->model().query(), QStringLiteral("png"));

    QTest::keyClick(field, Qt::Key_Escape);
    model.settle();
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(sidebar->model().query(), QString());
    EXPECT_FALSE(model.searchingLibrary());
    EXPECT_EQ(model.selectedImage(), image) << "the window's Cancel saw the key";

    // Open again: an empty field with the focus. Then the magnifier closes it the same way.
    click(sidebar->searchButton());
    ASSERT_TRUE(waitTurningEvents([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->text(), QString());
    QTest::keyClicks(field, QStringLiteral("shot"));
    click(sidebar->searchButton());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(sidebar->model().query(), QString());

    // Hidden and shown again: no search, the tab as it was.
    sidebar->model().setTab(Tab::exports);
    click(sidebar->searchButton());
    QTest::keyClicks(field, QStringLiteral("x"));
    model.setShowsLibrary(false);
    QApplication::processEvents();
    EXPECT_FALSE(model.searchingLibrary());
    model.setShowsLibrary(true);
    QApplication::processEvents();
    EXPECT_FALSE(sidebar->model().searching());
    EXPECT_EQ(sidebar->model().query(), QString());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(sidebar->model().tab(), Tab::exports);

    // Outside the search, Escape is the window's.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
    model.settle();
    EXPECT_EQ(model.selectedImage(), std::nullopt);
}
