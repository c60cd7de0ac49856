/*
 * Turns a snapshot of the application's state into a list of File menu entries, and that list into
 * the actions of a QMenu. attachFileMenu() fills the menu at once and again each time it is about
 * to show, reading the state through the hooks; chosen actions go back out through the same hooks.
 * The Open Recent submenu refreshes itself separately, with titles from recentTitles(), which adds
 * folders to names that would otherwise look alike.
 */
#include "Shell/FileMenu.h"
#include "Support/PlainText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QSet>

#include <algorithm>


namespace tavrin {

std::vector<FileMenuEntry> fileMenuEntries(const FileMenuState& state)
{
    const bool document = state.hasDocument;
    // In the canvas window the picture alone decides: without one, both commands are disabled even
    // if hasDocument is true. Elsewhere saving needs a document, and exporting needs clips in it
    // as well.
    const bool saves = state.canvasWindow ? state.canvasHasPicture : document;
    const bool exports = state.canvasWindow ? state.canvasHasPicture : document && state.documentHasClips;
    // Fields left out of a row keep their defaults: enabled, with no separator before it. Where
    // two flags are given, the first is enabled and the second separatorBefore.
    std::vector<FileMenuEntry> entries = {
        { FileCommand::newScreenRecording, QStringLiteral("New Screen Recording"),
            QKeySequence(QStringLiteral("Ctrl+N")) },
        { FileCommand::newScreenshot, QStringLiteral("New Screenshot"), QKeySequence(QStringLiteral("Ctrl+Shift+N")) },
        { FileCommand::importFiles, QStringLiteral("Import…"), QKeySequence(QStringLiteral("Ctrl+I")), true, true },
        { FileCommand::open, QStringLiteral("Open…"), QKeySequence(QStringLiteral("Ctrl+O")) },
        { FileCommand::openRecent, QStringLiteral("Open Recent"), {} },
        { FileCommand::screenshots, QStringLiteral("Screenshots"), {}, state.screenshotsWindow },
    };
    if (state.menuPanel)
        entries.push_back({ FileCommand::menuPanel, QStringLiteral("Menu Panel"), {} });
    if (state.pendingRecovery)
        entries.push_back({ FileCommand::openAutosaved, QStringLiteral("Open Auto-saved Project"), {}, true, true });
    // The document commands are appended last so that the optional entries above land between the
    // two fixed groups.
    entries.insert(entries.end(),
        {
            { FileCommand::rename, QStringLiteral("Rename…"), {}, document, true },
            { FileCommand::showInFileManager, QStringLiteral("Show in File Manager"), {}, document },
            { FileCommand::saveOrExport, QStringLiteral("Save or Export…"), QKeySequence(QStringLiteral("Ctrl+S")),
                saves, true },
            { FileCommand::saveProject, QStringLiteral("Save Project"), {}, document },
            { FileCommand::saveAs, QStringLiteral("Save As…"), QKeySequence(QStringLiteral("Ctrl+Shift+S")), document },
            { FileCommand::exportMovie, QStringLiteral("Export…"), QKeySequence(QStringLiteral("Ctrl+Shift+E")),
                exports, true },
        });
    return entries;
}

namespace {

// The folders of a bundle's path, the home folder as "~" (the first part then), else from the root.
QStringList foldersOf(const QString& bundle)
{
    QString folder = QFileInfo(bundle).absolutePath();
    const QString home = QDir::homePath();
    // The slash in the comparison keeps a sibling from matching: with home "/home/u", the folder
    // "/home/user/Clips" stays as it is, while "/home/u/Clips" becomes "~/Clips".
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        folder = QLatin1Char('~') + folder.mid(home.size());
    return folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The last count folders of parts; all of them as a path when count reaches them all.
QString lastFolders(const QStringList& parts, qsizetype count)
{
    if (count < parts.size())
        return parts.mid(parts.size() - count).join(QLatin1Char('/'));
    const QString path = parts.join(QLatin1Char('/'));
    // Splitting dropped the leading slash, so it is put back unless the path starts at "~".
    // value(0) tolerates an empty list, so a bundle directly in the root gives "/".
    return parts.value(0) == QLatin1String("~") ? path : QLatin1Char('/') + path;
}

} // namespace

QStringList recentTitles(const QStringList& bundles)
{
    QStringList titles;
    // Maps each name to the positions of its bundles. One title is added per bundle, so a position
    // is valid in both titles and bundles.
    QHash<QString, QList<qsizetype>> byName;
    for (const QString& bundle : bundles) {
        titles << QFileInfo(bundle).completeBaseName();
        byName[titles.back()] << titles.size() - 1;
    }
    // A name that comes more than once gets as many of its last folders as tell its projects apart.
    for (const QList<qsizetype>& same : std::as_const(byName)) {
        if (same.size() < 2)
            continue;
        QList<QStringList> folders;
        qsizetype deepest = 0;
        for (const qsizetype i : same) {
            folders << foldersOf(bundles[i]);
            deepest = std::max(deepest, folders.back().size());
        }
        // Tries one folder, then two, and so on, until the endings in the group all differ. For
        // "~/Work/A/Demo.tavrin" and "~/Home/A/Demo.tavrin", one folder gives "A" twice; two give
        // "Work/A" and "Home/A", so the first title becomes "Demo — Work/A".
        qsizetype count = 1;
        // The loop stops at the deepest path's length without testing it, and whole paths are
        // shown then. That also ends the search for a bundle listed twice, whose titles stay
        // equal.
        for (; count < deepest; ++count) {
            QSet<QString> apart;
            for (const QStringList& parts : std::as_const(folders))
                apart.insert(parts.mid(std::max<qsizetype>(0, parts.size() - count)).join(QLatin1Char('/')));
            // The set drops repeats, so equal sizes mean that no two endings match.
            if (apart.size() == folders.size())
                break;
        }
        QStringList shown;
        for (const QStringList& parts : std::as_const(folders))
            shown << lastFolders(parts, count);
        // shown was filled in the order of same, so entry k of one belongs to entry k of the
        // other.
        for (qsizetype k = 0; k < same.size(); ++k)
            titles[same[k]] += QStringLiteral(" \u2014 ") + shown[k];
    }
    return titles;
}

namespace {

void fillRecent(QMenu* submenu, const FileMenuHooks& hooks)
{
    submenu->clear();
    // The full path of each shows as its tool tip.
    submenu->setToolTipsVisible(true);
    const QStringList recent = hooks.recentProjects ? hooks.recentProjects() : QStringList();
    const QStringList titles = recentTitles(recent);
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const QString& bundle = recent[i];
        QAction* action = submenu->addAction(PlainText::title(titles[i]));
        action->setToolTip(PlainText::toolTip(bundle));
        // Captures copies of the hooks and the path, since the action can be triggered long after
        // the local lists are gone.
        QObject::connect(action, &QAction::triggered, submenu, [hooks, bundle] {
            if (hooks.openRecent)
                hooks.openRecent(bundle);
        });
    }
    submenu->addSeparator();
    QAction* clear = submenu->addAction(QStringLiteral("Clear Menu"));
    // Clear Menu stays listed when there are no recent projects, but disabled.
    clear->setEnabled(!recent.isEmpty());
    QObject::connect(clear, &QAction::triggered, submenu, [hooks] {
        if (hooks.clearRecent)
            hooks.clearRecent();
    });
}

void fill(QMenu* menu, const FileMenuHooks& hooks)
{
    menu->clear();
    // One snapshot serves the whole fill, so the entries and the shortcut contexts below agree
    // with each other.
    const FileMenuState state = hooks.state ? hooks.state() : FileMenuState();
    for (const FileMenuEntry& entry : fileMenuEntries(state)) {
        if (entry.separatorBefore)
            menu->addSeparator();
        if (entry.command == FileCommand::openRecent) {
            QMenu* submenu = menu->addMenu(entry.title);
            // The submenu reads the recent list again whenever it opens; the direct call after
            // this gives it content before that.
            QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu, hooks] { fillRecent(submenu, hooks); });
            fillRecent(submenu, hooks);
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        action->setShortcut(entry.shortcut);
        // The screenshots window answers these keys itself; two shortcuts of one key in a window would leave the key
        // to neither, so there the menu only names them.
        if (state.canvasWindow
            && (entry.command == FileCommand::saveOrExport || entry.command == FileCommand::exportMovie))
            action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(entry.enabled);
        action->setData(int(entry.command));
        // The menu is the context object, so the connection ends with it; the command is copied
        // because entry lasts only for this loop pass.
        QObject::connect(action, &QAction::triggered, menu, [hooks, command = entry.command] {
            if (hooks.run)
                hooks.run(command);
        });
    }
}

} // namespace

void attachFileMenu(QMenu* menu, FileMenuHooks hooks)
{
    // Filling now, not just on showing, means the actions and their shortcuts exist before the
    // menu is first opened.
    fill(menu, hooks);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, hooks] { fill(menu, hooks); });
}

} // namespace tavrin
