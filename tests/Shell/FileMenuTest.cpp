#include "Shell/FileMenu.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// The entries of a state as "title:enabled", in order.
QStringList shown(const FileMenuState& state)
{
    QStringList result;
    for (const FileMenuEntry& entry : fileMenuEntries(state))
        result << entry.title + (entry.enabled ? QString() : QStringLiteral(" (off)"));
    return result;
}

} // namespace

TEST(FileMenu, EnableTableWithAndWithoutADocument)
{
    const QStringList always = { "New Screen Recording", "New Screenshot", "Import…", "Open…", "Open Recent" };
    struct Case {
        const char* name;
        FileMenuState state;
        QStringList rest;
    };
    const Case cases[] = {
        { "no editor", {},
            { "Screenshots (off)", "Rename… (off)", "Show in File Manager (off)", "Save or Export… (off)", "Save Project (off)",
                "Save As… (off)", "Export… (off)" } },
        { "a project with clips", { true, true, false },
            { "Screenshots (off)", "Rename…", "Show in File Manager", "Save or Export…", "Save Project", "Save As…", "Export…" } },
        { "a project whose clips were all deleted", { true, false, false },
            { "Screenshots (off)", "Rename…", "Show in File Manager", "Save or Export…", "Save Project", "Save As…", "Export… (off)" } },
        { "auto-saved work waits", { false, false, true },
            { "Screenshots (off)", "Open Auto-saved Project", "Rename… (off)", "Show in File Manager (off)", "Save or Export… (off)",
                "Save Project (off)", "Save As… (off)", "Export… (off)" } },
        { "no tray host", { false, false, true, true },
            { "Screenshots (off)", "Menu Panel", "Open Auto-saved Project", "Rename… (off)", "Show in File Manager (off)",
                "Save or Export… (off)", "Save Project (off)", "Save As… (off)", "Export… (off)" } },
        { "a screenshots window to open", { false, false, false, false, true },
            { "Screenshots", "Rename… (off)", "Show in File Manager (off)", "Save or Export… (off)",
                "Save Project (off)", "Save As… (off)", "Export… (off)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.state), always + c.rest);
    }
    const std::vector<FileMenuEntry> entries = fileMenuEntries({ true, true, false });
    EXPECT_EQ(entries.front().shortcut, QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(entries.back().shortcut, QKeySequence(QStringLiteral("Ctrl+Shift+E")));
}

// The menu follows the state each time it shows, runs the chosen command, and lists the recent projects by
// name with "Clear Menu" enabled only when there are some.
TEST(FileMenu, MenuFollowsTheStateAndRunsCommands)
{
    FileMenuState state;
    QStringList recent;
    std::vector<FileCommand> ran;
    QStringList opened;
    QMenu menu;
    attachFileMenu(&menu,
        { [&] { return state; }, [&](FileCommand command) { ran.push_back(command); }, [&] { return recent; },
            [&](const QString& bundle) { opened << bundle; }, [&] { recent.clear(); } });

    const auto action = [&](const QString& title) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == title)
                return a;
        return nullptr;
    };
    ASSERT_TRUE(action(QStringLiteral("Save Project")));
    EXPECT_FALSE(action(QStringLiteral("Save Project"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("Open Auto-saved Project")));

    state = { true, true, true };
    emit menu.aboutToShow();
    ASSERT_TRUE(action(QStringLiteral("Open Auto-saved Project")));
    EXPECT_TRUE(action(QStringLiteral("Save Project"))->isEnabled());
    action(QStringLiteral("Export…"))->trigger();
    EXPECT_EQ(ran, std::vector { FileCommand::exportMovie });

    QMenu* submenu = action(QStringLiteral("Open Recent"))->menu();
    ASSERT_TRUE(submenu);
    recent = { QStringLiteral("/m/Demo.tavrin"), QStringLiteral("/m/Recording 2.tavrin") };
    emit submenu->aboutToShow();
    const QList<QAction*> items = submenu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Demo"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Recording 2"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_TRUE(items[3]->isEnabled());
    items[1]->trigger();
    EXPECT_EQ(opened, QStringList { QStringLiteral("/m/Recording 2.tavrin") });
    items[3]->trigger();
    emit submenu->aboutToShow();
    ASSERT_EQ(submenu->actions().size(), 2);
    EXPECT_FALSE(submenu->actions()[1]->isEnabled()) << "Clear Menu on an empty list";
}
