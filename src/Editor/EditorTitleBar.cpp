/*
 * Builds the editor's toolbar and keeps its project name and Export button in step with the model.
 * The constructor puts the widgets in from left to right, moving each callback out of the actions
 * into the widget that calls it. The library switch and the preference are bound both ways, so a
 * change made elsewhere shows here too. Everything that depends on the project goes through
 * follow(), which runs once at the end of construction and again when the edit or the title
 * changes.
 */
#include "Editor/EditorTitleBar.h"

#include "Editor/EditorModel.h"
#include "Controls/DocumentTitle.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/ModeSwitch.h"
#include "Controls/NewMenuButton.h"
#include "Controls/TitleBarLook.h"
#include "Project/OneShotTimer.h"
#include "Project/ProjectDocument.h"
#include "Shell/Preferences.h"
#include "Shell/ScreenshotWindows.h"

#include <QAction>

namespace tavrin {

EditorTitleBar::EditorTitleBar(EditorModel* model, Preferences& preferences, Actions actions, QWidget* parent)
    : QToolBar(parent)
    , m_model(model)
{
    prepareTitleBar(this);

    // The mode switch leads: its library button shows or hides the recordings library (the shared
    // "workspace.showsLibrary"), its Screenshots half lets the screenshots window take this window's place.
    m_modes = new ModeSwitch(WorkspaceMode::recordings, true,
        [this](WorkspaceMode mode) {
            // With no current screenshots window, choosing that half does nothing here.
            ScreenshotWindows* screenshots = ScreenshotWindows::current();
            if (mode == WorkspaceMode::screenshots && screenshots)
                screenshots->show(window());
        },
        this, std::move(actions.makeTimer));
    m_modes->setLibraryShown(preferences.showsLibrary());
    connect(m_modes, &ModeSwitch::libraryToggled, &preferences, &Preferences::setShowsLibrary);
    // The switch is the context object, so this connection ends with it; the preferences are
    // captured by reference and must live as long.
    connect(&preferences, &Preferences::showsLibraryChanged, m_modes,
        [this, &preferences] { m_modes->setLibraryShown(preferences.showsLibrary()); });
    addWidget(m_modes);

    auto* leading = new QWidget(this);
    // Two expanding spacers share the free width equally, which centres the title between its
    // neighbours, not in the window. With 200 pixels of controls on the left and 160 on the right,
    // the title sits 20 pixels right of the window's middle.
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(leading);
    m_title = new DocumentTitle(std::move(actions.rename), std::move(actions.showInFileManager),
        std::move(actions.duplicate), this);
    addWidget(m_title);
    auto* trailing = new QWidget(this);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(trailing);

    m_new = new NewMenuButton(false, std::move(actions.newCapture), std::move(actions.importFile), this);
    addWidget(m_new);
    auto* gap = new QWidget(this);
    gap->setFixedWidth(Metrics::spacing);
    addWidget(gap);

    const QIcon exportIcon(Icons::tinted(QStringLiteral("square.and.arrow.up"), Qt::white, 16, devicePixelRatioF()));
    m_export = new QAction(exportIcon, QStringLiteral("Export"), this);
    // The editor window takes this key off again when its File menu holds the same one. The
    // tooltip is set as fixed text, so it goes on naming the key.
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    m_export->setShortcutContext(Qt::WindowShortcut);
    m_export->setToolTip(QStringLiteral("Export MP4 or GIF (Ctrl+Shift+E)"));
    // The sheet opens on its options, not on an earlier result (the window resets the export when it shows it).
    connect(m_export, &QAction::triggered, model, [model] { model->setShowingExport(true); });
    auto* exportButton = new QToolButton(this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    // The button takes its text, icon, tooltip and enabled state from the action, so follow()
    // needs to change only the action, and disabling that stops the key as well.
    exportButton->setDefaultAction(m_export);
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    styleAsAccentButton(exportButton);
    addWidget(exportButton);

    connect(model, &EditorModel::projectChanged, this, &EditorTitleBar::follow);
    connect(model->document(), &ProjectDocument::titleChanged, this, &EditorTitleBar::follow);
    follow();
}

// Without clips the placeholder is shown even if the document has a title. Adding the first clip
// therefore changes the name through projectChanged, with no titleChanged needed.
void EditorTitleBar::follow()
{
    const bool clips = m_model->hasClips();
    m_title->setName(clips ? m_model->document()->title() : QStringLiteral("Untitled project"));
    m_export->setEnabled(clips);
}

} // namespace tavrin
