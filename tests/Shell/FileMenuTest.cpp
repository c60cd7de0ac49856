/*
 * Tests the File menu from its plain data up to the menu on screen. fileMenuEntries turns a state
 * into an ordered list of entries, recentTitles turns project paths into titles, and
 * attachFileMenu puts both behind a live QMenu through hooks. The menu tests keep the state and
 * recent list in local variables that the hooks read. Changing a variable alone does not alter the
 * menu: it is read again when the menu or submenu is about to show.
 */
#include "Shell/FileMenu.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Printers.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The entries of a state as "title:enabled", in order.
QStringList shown(const FileMenuState& state)
{
    QStringList result;
    // An enabled entry gives its bare title and a disabled one gets a suffix, as in "Export…
    // (off)".
    for (const FileMenuEntry& entry : fileMenuEntries(state))
        result << entry.title + (entry.enabled ? QString() : QStringLiteral(" (off)"));
    return result;
}

} // namespace

TEST(FileMenu, EnableTableWithAndWithoutADocument)
{
    // These entries lead the list, enabled, in every case, so the cases spell out only what
    // follows them.
    const QStringList always = { "New Screen Recording", "New Screenshot", "Import…", "Open…", "Open Recent" };
    struct Case {
        const char* name;
        // Flags are filled by position, and those left out keep their defaults. In the cases, the
        // third adds "Open Auto-saved Project", the fourth adds "Menu Panel" and the fifth enables
        // "Screenshots". With the sixth set, exporting depends on the seventh: in the last case
        // the editor has clips, yet "Export…" is off because the screenshots window has no
        // picture.
        FileMenuState state;
        QStringList rest;
    };
    const Case cases[] = {
        { "no editor", {},
            { "Screenshots (off)", "Rename… (off)", "Show in File Manager (off)", "Save or Export… (off)",
                "Save Project (off)", "Save As… (off)", "Export… (off)" } },
        { "a project with clips", { true, true, false },
            { "Screenshots (off)", "Rename…", "Show in File Manager", "Save or Export…", "Save Project", "Save As…",
                "Export…" } },
        { "a project whose clips were all deleted", { true, false, false },
            { "Screenshots (off)", "Rename…", "Show in File Manager", "Save or Export…", "Save Project", "Save As…",
                "Export… (off)" } },
        { "auto-saved work waits", { false, false, true },
            { "Screenshots (off)", "Open Auto-saved Project", "Rename… (off)", "Show in File Manager (off)",
                "Save or Export… (off)", "Save Project (off)", "Save As… (off)", "Export… (off)" } },
        { "no tray host", { false, false, true, true },
            { "Screenshots (off)", "Menu Panel", "Open Auto-saved Project", "Rename… (off)",
                "Show in File Manager (off)", "Save or Export… (off)", "Save Project (off)", "Save As… (off)",
                "Export… (off)" } },
        { "a screenshots window to open", { false, false, false, false, true },
            { "Screenshots", "Rename… (off)", "Show in File Manager (off)", "Save or Export… (off)",
                "Save Project (off)", "Save As… (off)", "Export… (off)" } },
        { "the screenshots window with a picture", { false, false, false, false, true, true, true },
            { "Screenshots", "Rename… (off)", "Show in File Manager (off)", "Save or Export…", "Save Project (off)",
                "Save As… (off)", "Export…" } },
        { "the screenshots window without a picture beside an editor", { true, true, false, false, true, true, false },
            { "Screenshots", "Rename…", "Show in File Manager", "Save or Export… (off)", "Save Project", "Save As…",
                "Export… (off)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole lists also checks the order, and that an entry which does not apply is
        // absent where it should be left out and not merely disabled.
        EXPECT_EQ(shown(c.state), always + c.rest);
    }
    // Shortcuts are not part of what shown() returns, so the first and last entries, "New Screen
    // Recording" and "Export…", are checked here.
    const std::vector<FileMenuEntry> entries = fileMenuEntries({ true, true, false });
    EXPECT_EQ(entries.front().shortcut, QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(entries.back().shortcut, QKeySequence(QStringLiteral("Ctrl+Shift+E")));
}

// The menu follows the state each time it shows, runs the chosen command, and lists the recent projects by
// name with "Clear Menu" enabled only when there are some.
TEST(FileMenu, MenuFollowsTheStateAndRunsCommands)
{
    // The hooks hold references to these variables. Declared before the menu, they are destroyed
    // after it.
    FileMenuState state;
    QStringList recent;
    std::vector<FileCommand> ran;
    QStringList opened;
    QMenu menu;
    // The hooks go by position: state, run a command, list the recent projects, open one, clear
    // the list.
    attachFileMenu(&menu,
        { [&] { return state; }, [&](FileCommand command) { ran.push_back(command); }, [&] { return recent; },
            [&](const QString& bundle) { opened << bundle; }, [&] { recent.clear(); } });

    // Searches the menu's current actions on each call, since a pointer kept from before
    // aboutToShow may not survive a refill. Entries inside submenus are not found.
    const auto action = [&](const QString& title) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == title)
                return a;
        return nullptr;
    };
    ASSERT_TRUE(action(QStringLiteral("Save Project")));
    EXPECT_FALSE(action(QStringLiteral("Save Project"))->isEnabled());
    // A null action: with no auto-saved work the entry is missing, not disabled.
    EXPECT_FALSE(action(QStringLiteral("Open Auto-saved Project")));

    state = { true, true, true };
    // Stands in for opening the menu, which is when the new state is read.
    emit menu.aboutToShow();
    ASSERT_TRUE(action(QStringLiteral("Open Auto-saved Project")));
    EXPECT_TRUE(action(QStringLiteral("Save Project"))->isEnabled());
    action(QStringLiteral("Export…"))->trigger();
    EXPECT_EQ(ran, std::vector { FileCommand::exportMovie });

    QMenu* submenu = action(QStringLiteral("Open Recent"))->menu();
    ASSERT_TRUE(submenu);
    recent = { QStringLiteral("/m/Demo.tavrin"), QStringLiteral("/m/Recording 2.tavrin") };
    // The submenu reads the list on its own signal, separate from that of the menu around it.
    emit submenu->aboutToShow();
    const QList<QAction*> items = submenu->actions();
    // Two projects, a separator and "Clear Menu". Titles drop the folder and the suffix, so
    // "/m/Demo.tavrin" shows as "Demo".
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Demo"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Recording 2"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_TRUE(items[3]->isEnabled());
    items[1]->trigger();
    // The hook gets the project's full path, not the title shown.
    EXPECT_EQ(opened, QStringList { QStringLiteral("/m/Recording 2.tavrin") });
    items[3]->trigger();
    // The submenu fills again from the emptied list, so the pointers in items must not be used
    // after this.
    emit submenu->aboutToShow();
    ASSERT_EQ(submenu->actions().size(), 2);
    EXPECT_FALSE(submenu->actions()[1]->isEnabled()) << "Clear Menu on an empty list";
}

// Projects of the same name in different folders: each title says as many of its last folders as tell it apart,
// names that come once stay bare, and every name is kept as it stands.
TEST(FileMenu, OpenRecentTitlesTellApartProjectsOfTheSameName)
{
    const QString home = QDir::homePath();
    const struct {
        const char* name;
        QStringList bundles;
        // One title for each bundle, in the same order. "/a/Tavrin" and "/b/Tavrin" share their
        // last folder, so one more is added; that reaches the root, and the title then starts with
        // "/". Under the home folder "Tavrin" against "Work" is enough, and the home folder itself
        // is written "~".
        QStringList titles;
    } cases[] = {
        { "names that come once", { "/m/Demo.tavrin", "/m/Talk.tavrin" }, { "Demo", "Talk" } },
        { "the same name in two folders",
            { home + "/Videos/Tavrin/Demo.tavrin", "/m/Talk.tavrin", home + "/Work/Demo.tavrin" },
            { "Demo \u2014 Tavrin", "Talk", "Demo \u2014 Work" } },
        { "folders of the same name", { "/a/Tavrin/Demo.tavrin", "/b/Tavrin/Demo.tavrin" },
            { "Demo \u2014 /a/Tavrin", "Demo \u2014 /b/Tavrin" } },
        { "one folder inside the other", { "/x/Demo.tavrin", "/y/x/Demo.tavrin" },
            { "Demo \u2014 /x", "Demo \u2014 /y/x" } },
        { "the home folder itself", { home + "/Demo.tavrin", "/Demo.tavrin" }, { "Demo \u2014 ~", "Demo \u2014 /" } },
        { "three of one name", { "/a/Demo.tavrin", "/b/Demo.tavrin", "/c/Demo.tavrin" },
            { "Demo \u2014 /a", "Demo \u2014 /b", "Demo \u2014 /c" } },
        { "names that read as markup or shortcuts", { "/p/<b>A & B %1.tavrin", "/q/<b>A & B %1.tavrin" },
            { "<b>A & B %1 \u2014 /p", "<b>A & B %1 \u2014 /q" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These titles keep a single "&"; doubling it for the menu happens later, as the next test
        // shows.
        EXPECT_EQ(recentTitles(c.bundles), c.titles);
    }
}

// The Open Recent submenu as it opens: titles told apart, "&" shown as it stands, and the full path as the tool tip
// of the item the pointer rests on.
TEST(FileMenu, OpenRecentShowsEachProjectsPathAsItsToolTip)
{
    // Equal names force the folder into the titles, and the "&" would mark a shortcut letter in a
    // menu unless doubled.
    const QStringList recent = { QDir::homePath() + "/Videos/Tavrin/Q&A.tavrin", "/media/usb/Archive/Q&A.tavrin" };
    QMenu menu;
    attachFileMenu(&menu, { {}, {}, [&] { return recent; }, {}, {} });
    QMenu* submenu = nullptr;
    for (QAction* action : menu.actions())
        if (action->text() == QStringLiteral("Open Recent"))
            submenu = action->menu();
    ASSERT_TRUE(submenu);
    // popup() returns at once, unlike exec(), and showing the submenu fills it.
    submenu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(submenu));
    const QList<QAction*> items = submenu->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Q&&A \u2014 Tavrin"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Q&&A \u2014 Archive"));

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QPoint at = submenu->actionGeometry(items[i]).center();
        // Sent directly instead of waiting for the pointer to rest. The position inside the
        // submenu decides whose tool tip shows.
        QHelpEvent hover(QEvent::ToolTip, at, submenu->mapToGlobal(at));
        QApplication::sendEvent(submenu, &hover);
        ASSERT_TRUE(QToolTip::isVisible()) << "the item's tool tip shows";
        // Read as rich text, the way the tool tip displays it, so an escaped "&" turns back into a
        // plain one before the paths are compared.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), recent[i]);
    }
    // As a person sees it: the submenu with the tool tip of its second item beside it.
    QWidget* tip = nullptr;
    // QTipLabel is private to Qt, so the tool tip's window can only be recognised by its class
    // name.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel") && window->isVisible())
            tip = window;
    ASSERT_TRUE(tip);
    // Both rectangles are in screen coordinates; subtracting the corner of their union gives
    // positions in the picture. With a union starting at (40, 40), a tip at (60, 90) is drawn at
    // (20, 50).
    const QRect both = submenu->geometry().united(tip->geometry());
    QImage shown(both.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the two windows need not cover the whole union.
    shown.fill(Qt::white);
    QPainter painter(&shown);
    painter.drawPixmap(submenu->geometry().topLeft() - both.topLeft(), submenu->grab());
    painter.drawPixmap(tip->geometry().topLeft() - both.topLeft(), tip->grab());
    painter.end();
    keepGrab(shown, QStringLiteral("open-recent-same-names.png"));
    // Tool tip and popup would otherwise stay on screen when the test ends.
    QToolTip::hideText();
    submenu->close();
}
