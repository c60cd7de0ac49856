#include "Shell/FileMenu.h"
#include "Support/PlainText.h"

#include <QFileInfo>
#include <QMenu>

#include <memory>

namespace tavrin {

std::vector<FileMenuEntry> fileMenuEntries(const FileMenuState& state)
{
    const bool document = state.hasDocument;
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
    entries.insert(entries.end(),
        {
            { FileCommand::rename, QStringLiteral("Rename…"), {}, document, true },
            { FileCommand::showInFileManager, QStringLiteral("Show in File Manager"), {}, document },
            { FileCommand::saveOrExport, QStringLiteral("Save or Export…"), QKeySequence(QStringLiteral("Ctrl+S")),
                document, true },
            { FileCommand::saveProject, QStringLiteral("Save Project"), {}, document },
            { FileCommand::saveAs, QStringLiteral("Save As…"), QKeySequence(QStringLiteral("Ctrl+Shift+S")), document },
            { FileCommand::exportMovie, QStringLiteral("Export…"), QKeySequence(QStringLiteral("Ctrl+Shift+E")),
                document && state.documentHasClips, true },
        });
    return entries;
}

namespace {

void fillRecent(QMenu* submenu, const FileMenuHooks& hooks)
{
    submenu->clear();
    const QStringList recent = hooks.recentProjects ? hooks.recentProjects() : QStringList();
    for (const QString& bundle : recent) {
        QAction* action = submenu->addAction(PlainText::title(QFileInfo(bundle).completeBaseName()));
        action->setToolTip(PlainText::toolTip(bundle));
        QObject::connect(action, &QAction::triggered, submenu, [hooks, bundle] {
            if (hooks.openRecent)
                hooks.openRecent(bundle);
        });
    }
    submenu->addSeparator();
    QAction* clear = submenu->addAction(QStringLiteral("Clear Menu"));
    clear->setEnabled(!recent.isEmpty());
    QObject::connect(clear, &QAction::triggered, submenu, [hooks] {
        if (hooks.clearRecent)
            hooks.clearRecent();
    });
}

void fill(QMenu* menu, const FileMenuHooks& hooks)
{
    menu->clear();
    const FileMenuState state = hooks.state ? hooks.state() : FileMenuState();
    for (const FileMenuEntry& entry : fileMenuEntries(state)) {
        if (entry.separatorBefore)
            menu->addSeparator();
        if (entry.command == FileCommand::openRecent) {
            QMenu* submenu = menu->addMenu(entry.title);
            QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu, hooks] { fillRecent(submenu, hooks); });
            fillRecent(submenu, hooks);
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        action->setShortcut(entry.shortcut);
        action->setEnabled(entry.enabled);
        action->setData(int(entry.command));
        QObject::connect(action, &QAction::triggered, menu, [hooks, command = entry.command] {
            if (hooks.run)
                hooks.run(command);
        });
    }
}

} // namespace

void attachFileMenu(QMenu* menu, FileMenuHooks hooks)
{
    fill(menu, hooks);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, hooks] { fill(menu, hooks); });
}

} // namespace tavrin
