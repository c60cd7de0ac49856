#include "Editor/EditorWindow.h"

#include "Annotations/AnnotationClipboardCommands.h"
#include "Annotations/AnnotationOverlay.h"
#include "Annotations/AnnotationOverlayModel.h"
#include "Annotations/CaptionEditor.h"
#include "Controls/RowRoom.h"
#include "Editor/ClipboardVideoCopy.h"
#include "Editor/DeleteRecordingSheet.h"
#include "Editor/EditorDrops.h"
#include "Editor/EditorImport.h"
#include "Editor/EditorTitleBar.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorNarration.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorSubtitles.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindowController.h"
#include "Editor/NarrationBar.h"
#include "ExportDialog/ExportController.h"
#include "ExportDialog/ExportSheet.h"
#include "Project/ProjectDocument.h"
#include "Render/ImageImport.h"
#include "Timeline/TimelineModel.h"
#include "Timeline/TimelineToolbar.h"
#include "Timeline/TimelineView.h"
#include "Library/RecordingsSidebar.h"
#include "LookPanels/AnnotationSection.h"
#include "LookPanels/Inspector.h"
#include "LookPanels/SubtitlesSection.h"
#include "Render/SystemWallpaper.h"
#include "Shell/ApplicationMenu.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Support/PlainText.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

EditorWindow::EditorWindow(std::unique_ptr<ProjectDocument> document, std::shared_ptr<Compositor> compositor,
    Preferences& preferences, std::unique_ptr<NoticeClock> clock, EditorWindowController& controller)
    : m_controller(controller)
    , m_document(std::move(document))
    , m_model(std::make_unique<EditorModel>(m_document.get(), std::move(compositor), preferences, std::move(clock)))
{
    m_view = new EditorView(m_model.get(), preferences, [this](bool screenshot) {
        m_controller.startNewCapture(screenshot ? CaptureTab::screenshot : CaptureTab::recording);
    });
    setCentralWidget(m_view);
    connect(m_model.get(), &EditorModel::controllerChanged, this, &EditorWindow::attachClipboardCommands);

    m_subtitles = std::make_unique<EditorSubtitles>(m_model.get(), preferences);
    if (EditorSubtitles::offered())
        m_view->setSubtitlesAction([this] { m_subtitles->toggle(); });
    m_view->setSubtitlesOn(m_subtitles->subtitlesOn());
    connect(m_subtitles.get(), &EditorSubtitles::subtitlesOnChanged, m_view, &EditorView::setSubtitlesOn);
    m_videoCopy = std::make_unique<ClipboardVideoCopy>(m_model.get(), preferences);
    m_narration = std::make_unique<EditorNarration>(m_model.get(), preferences);
    connect(m_narration->recorder(), &NarrationRecorder::phaseChanged, this, &EditorWindow::followNarration);
    connect(m_model.get(), &EditorModel::controllerChanged, this, &EditorWindow::attachNarration);

    m_sheetExport = new ExportController(this);
    m_sheetExport->setInUse(m_controller.openDocuments());
    // The sheet shows exactly while the model asks for it: hiding it closes an open one.
    connect(m_model.get(), &EditorModel::showingExportChanged, this, [this, &preferences] {
        if (m_model->showingExport())
            presentExportSheet(preferences);
        else if (m_exportSheet)
            m_exportSheet->reject();
    });
    m_drops = new EditorDrops(m_model.get(), this, m_controller.dropOpeners(), this);
    attachImport();
    addTitleBar(preferences);
    addLibrary(preferences);
    addInspector(preferences);

    QUndoStack* history = m_document->undoStack();
    m_undo = history->createUndoAction(this, QStringLiteral("Undo"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = history->createRedoAction(this, QStringLiteral("Redo"));
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // The keys every window on the desktop has: Ctrl+W closes this one as its close button does (asking about
    // unsaved changes the same way); Ctrl+Q, the application menu's Quit Tavrin, quits the application.
    m_closeWindow = new QAction(QStringLiteral("Close Window"), this);
    m_closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(m_closeWindow, &QAction::triggered, this, [this] { close(); });
    addAction(m_closeWindow);
    if (m_controller.m_services.fileMenu.run) {
        m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
        attachFileMenu(m_fileMenu, m_controller.m_services.fileMenu);
        // The menu is made again each time it shows (after the connection above); Close Window ends it every time.
        const auto endWithClose = [this] {
            m_fileMenu->addSeparator();
            m_fileMenu->addAction(m_closeWindow);
        };
        endWithClose();
        connect(m_fileMenu, &QMenu::aboutToShow, this, endWithClose);
        // The menu's Export… holds Ctrl+Shift+E in this window; a second action with the key would make it ambiguous.
        m_titleBar->exportAction()->setShortcut({});
        // Its items are made for the state of the moment: again when the window becomes active or the edit changes,
        // so that its keys (Ctrl+S, Ctrl+Shift+E) follow without the menu being opened.
        connect(m_model.get(), &EditorModel::projectChanged, this, &EditorWindow::refreshFileMenu);
    }
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(m_undo);
    edit->addAction(m_redo);
    addApplicationMenu(this, m_controller.m_services.showSettings, m_controller.m_services.quit);

    connect(m_model.get(), &EditorModel::deletionChanged, this, &EditorWindow::followDeletion);

    connect(m_document.get(), &ProjectDocument::titleChanged, this, &EditorWindow::updateTitle);
    connect(m_document.get(), &ProjectDocument::modifiedChanged, this, &EditorWindow::updateTitle);
    connect(m_document.get(), &ProjectDocument::filePathChanged, this, &EditorWindow::updateTitle);
    updateTitle();

    place();
    connect(m_view, &EditorView::minimumSizeChanged, this, &EditorWindow::keepInside);
}

QRect EditorWindow::placement(
    const QRect& area, const QSize& frame, const QSize& least, const std::optional<QPoint>& previous)
{
    const QSize size = frame.boundedTo(area.size());
    if (!previous) {
        QRect placed(QPoint(), size);
        placed.moveCenter(area.center());
        return placed;
    }
    // A place leaves room for the least frame to its right and below it.
    const auto fits = [&](const QPoint& at) {
        return at.x() >= area.left() && at.y() >= area.top() && area.right() + 1 - at.x() >= least.width()
            && area.bottom() + 1 - at.y() >= least.height();
    };
    QPoint at = *previous + QPoint(kCascadeStep, kCascadeStep);
    if (!fits(at))
        at = QPoint(previous->x() - (previous->y() - area.top()) + kCascadeStep, area.top());
    if (!fits(at))
        at = area.topLeft();
    return QRect(at, size.boundedTo(QSize(area.right() + 1 - at.x(), area.bottom() + 1 - at.y())));
}

// 1180 × 720 of content, never smaller than the view's minimum, inside the screen with room for the window manager's
// frame: centred when it is the only editor, else one step down and right of the editor opened last. Where the
// screen's work area is smaller than the view's minimum with its bars and frame, the screen wins: the minimum is
// cut to the area, less two cascade steps so that the editors opened next still stand apart.
void EditorWindow::place()
{
    const int bars = menuBar()->sizeHint().height() + m_titleBar->sizeHint().height();
    std::optional<QPoint> previous;
    QMargins decoration = kFrameAllowance;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const std::vector<EditorWindow*> others = m_controller.windows();
    for (auto other = others.rbegin(); other != others.rend(); ++other) {
        if ((*other)->isVisible() && !(*other)->isMinimized()) {
            previous = (*other)->frameGeometry().topLeft();
            // The frame of an editor already shown tells how much the window manager adds around one, once the
            // window manager has framed it (an editor shown a moment ago may not be yet).
            const QRect frame = (*other)->frameGeometry();
            const QRect inside = (*other)->geometry();
            if (frame != inside)
                decoration = QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                    frame.right() - inside.right(), frame.bottom() - inside.bottom());
            screen = (*other)->screen();
            break;
        }
    }
    const QSize content = QSize(kContentWidth, kContentHeight + bars);
    if (!screen) {
        resize(content.expandedTo(minimumSizeHint()));
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize room = QSize(decoration.left() + decoration.right(), decoration.top() + decoration.bottom());
    m_view->setRoom(contentRoom(area, decoration, bars));
    const QSize least = minimumSizeHint();
    const QRect frame = placement(area, content.expandedTo(least) + room, least + room, previous);
    resize((frame.size() - room).expandedTo(least));
    move(frame.topLeft());
}

// A minimum that grew after the window was placed (the tool strip came with the preview, the library slid in) makes
// the window larger: it moves left and up as far as that takes to keep its frame inside the work area.
void EditorWindow::keepInside()
{
    const QSize least = minimumSizeHint();
    if (!isVisible() || isMaximized() || isFullScreen() || (width() >= least.width() && height() >= least.height()))
        return;
    const QSize grown = size().expandedTo(least);
    QRect frame = frameGeometry();
    frame.setSize(frame.size() + (grown - size()));
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    }
    resize(grown);
    move(frame.topLeft());
}

void EditorWindow::addLibrary(Preferences& preferences)
{
    const EditorServices& services = m_controller.m_services;
    if (!services.library)
        return;
    LibrarySidebarModel::Hooks hooks;
    if (services.importVideos)
        hooks.importVideos
            = [importVideos = services.importVideos](const QStringList& videos) { importVideos(videos, {}); };
    // The files the library does not import go into this project at the playhead.
    hooks.addToProject = [import = QPointer<EditorImport>(m_drops->import())](const QStringList& files) {
        if (import)
            import->addToProject(files);
    };
    hooks.typing = [model = QPointer<EditorModel>(m_model.get())](bool typing) {
        if (model)
            model->setSearchingLibrary(typing);
    };
    hooks.openProject = [app = services.appModel](const QString& bundle) {
        if (app)
            app->openProject(bundle);
    };
    auto* sidebar = new RecordingsSidebar(
        *services.library, m_document->filePath(), preferences.fileName(), std::move(hooks), m_view->libraryPane());
    connect(m_document.get(), &ProjectDocument::filePathChanged, &sidebar->model(),
        [model = &sidebar->model(), document = m_document.get()] { model->setCurrent(document->filePath()); });
    auto* fill = new QVBoxLayout(m_view->libraryPane());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(sidebar);
}

void EditorWindow::addInspector(Preferences& preferences)
{
    Inspector::Hooks hooks;
    hooks.wallpaperFolders = SystemWallpaper::defaultFolders();
    // The annotation sections act on the timeline, which comes with the prepared preview; before it nothing can
    // be selected.
    hooks.annotationSection = [this](InspectorRules::AnnotationSlot slot, QWidget* parent) -> QWidget* {
        TimelineModel* timeline = m_model->timeline();
        return timeline ? editorAnnotationSections(*m_document, *timeline)(slot, parent) : nullptr;
    };
    // The captions section turns subtitles on and off and transcribes through the window's subtitles.
    EditorCaptions captions;
    captions.generator = [this] { return subtitleGenerator(); };
    captions.toggle = [this] { m_subtitles->toggle(); };
    captions.transcribe = [this] { m_subtitles->transcribe(); };
    hooks.captionsSection = editorCaptionsSection(*m_document, preferences, std::move(captions));
    m_inspector = new Inspector(m_document.get(), std::move(hooks), m_view->inspectorPane());
    auto* fill = new QVBoxLayout(m_view->inspectorPane());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_inspector);
    const auto select = [this] {
        const TimelineSelection& selection = m_model->selection();
        m_inspector->setSelection(int(selection.annotationIds().size()), selection.soleAnnotation().has_value());
    };
    connect(m_model.get(), &EditorModel::selectionChanged, m_inspector, select);
    select();
}

void EditorWindow::addTitleBar(Preferences& preferences)
{
    EditorTitleBar::Actions actions;
    actions.rename = [this] { m_controller.rename(m_document.get()); };
    actions.showInFileManager = [this] { m_controller.showInFileManager(m_document.get()); };
    actions.duplicate = [this] { m_controller.duplicate(m_document.get()); };
    actions.newCapture = [this](bool screenshot) {
        m_controller.startNewCapture(screenshot ? CaptureTab::screenshot : CaptureTab::recording);
    };
    actions.importFile = [import = QPointer(m_drops->import())] {
        if (import)
            import->importFiles();
    };
    actions.makeTimer = m_controller.m_services.modeSwitchTimer;
    m_titleBar = new EditorTitleBar(m_model.get(), preferences, std::move(actions), this);
    addToolBar(Qt::TopToolBarArea, m_titleBar);
}

void EditorWindow::attachImport()
{
    EditorImport* import = m_drops->import();
    connect(m_document.get(), &ProjectDocument::importRequested, import, &EditorImport::importFiles);
    connect(m_view, &EditorView::insertImageRequested, import, &EditorImport::addImage);
    connect(m_view, &EditorView::chooseImageRequested, import, &EditorImport::chooseImage);
    // The timeline's Audio menu imports sound through this editor; the timeline comes with the preview.
    const auto bindTimeline = [this, import] {
        TimelineModel* timeline = m_model->timeline();
        if (!timeline)
            return;
        std::function<void(AudioCommand)> before = timeline->onAudio;
        timeline->onAudio = [import = QPointer(import), before](AudioCommand command) {
            if (command == AudioCommand::importFile && import)
                import->importAudio();
            else if (before)
                before(command);
        };
    };
    connect(m_model.get(), &EditorModel::controllerChanged, this, bindTimeline);
    bindTimeline();
}

EditorWindow::~EditorWindow()
{
    // A take still under way is discarded; a transcription or a clipboard copy still running ends unseen.
    m_narration->recorder()->disconnect(this);
    delete m_narrationBar;
    m_narration.reset();
    m_videoCopy.reset();
    m_subtitles.reset();
    // The view reads the model, and the model the document: they go in that order.
    delete takeCentralWidget();
    m_model.reset();
}

void EditorWindow::attachClipboardCommands()
{
    // Copy, paste and duplicate of annotations act on the timeline, made once the preview is prepared; the
    // commands belong to it.
    TimelineModel* timeline = m_model->timeline();
    if (!timeline || timeline->findChild<AnnotationClipboardCommands*>())
        return;
    auto* commands = new AnnotationClipboardCommands(*m_document, *timeline, *QGuiApplication::clipboard(), timeline);
    // With no annotation selected, Ctrl+C copies the edited video.
    connect(m_view, &EditorView::copyRequested, commands, [this, commands] {
        if (!commands->copy())
            m_videoCopy->copyVideo();
    });
    // Without annotations on the clipboard, Ctrl+V adds a picture it holds at the centre of the frame.
    connect(m_view, &EditorView::pasteRequested, commands, [this, commands] {
        if (commands->paste())
            return;
        if (const std::optional<ImportedImage> image = ImageImport::fromClipboard())
            m_drops->addImage(image->data, image->fileExtension, image->aspect, QPointF(0.5, 0.5));
    });
    connect(m_view, &EditorView::duplicateRequested, commands, &AnnotationClipboardCommands::duplicate);
    const auto refreshPaste
        = [this, commands] { m_view->setCanPaste(commands->canPaste() || ImageImport::clipboardHasImage()); };
    connect(commands, &AnnotationClipboardCommands::canPasteChanged, m_view, refreshPaste);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, commands, refreshPaste);
    connect(commands, &AnnotationClipboardCommands::noticeRequested, this,
        [this](AnnotationClipboardCommands::NoticeKind kind, const QString& title, const QString& detail) {
            using Kind = AnnotationClipboardCommands::NoticeKind;
            EditorNotice notice;
            notice.style = kind == Kind::error ? EditorNotice::Style::error
                : kind == Kind::undo           ? EditorNotice::Style::undo
                                               : EditorNotice::Style::info;
            notice.title = title;
            notice.detail = detail;
            m_model->notices().show(notice);
        });
    refreshPaste();
}

SubtitleGenerator* EditorWindow::subtitleGenerator() const
{
    return m_subtitles->generator();
}

NarrationBar* EditorWindow::narrationBar() const
{
    return m_narrationBar;
}

void EditorWindow::attachNarration()
{
    TimelineModel* timeline = m_model->timeline();
    if (!timeline || timeline->narration())
        return;
    timeline->setNarration(m_narration->recorder(), m_narration->start());
    // The timeline's other audio commands stay with whoever answered them before.
    timeline->onAudio = [this, other = timeline->onAudio](AudioCommand command) {
        if (command == AudioCommand::recordNarration)
            m_narration->begin();
        else if (other)
            other(command);
    };
}

// The narration bar takes the timeline toolbar's place while the recorder is busy.
void EditorWindow::followNarration()
{
    TimelineView* timeline = m_view->stage()->timelineView();
    const bool busy = m_narration->recorder()->phase().kind != NarrationRecorder::PhaseKind::idle;
    if (busy && !m_narrationBar && timeline) {
        m_narrationBar = new NarrationBar(m_narration.get(), timeline->toolbarRow());
        // Escape during a take: the caption being typed takes it first (its field holds the key), then an armed
        // drawing tool (the picture's own shortcut), and only then the bar, which discards the take.
        if (AnnotationOverlay* overlay = m_view->stage()->annotationOverlay()) {
            AnnotationOverlayModel* annotations = overlay->model();
            const auto yield
                = [bar = m_narrationBar.data(), annotations] { bar->setEscapeEnabled(!annotations->drawingTool()); };
            connect(annotations, &AnnotationOverlayModel::drawingToolChanged, m_narrationBar, yield);
            yield();
        }
        timeline->toolbarRow()->layout()->addWidget(m_narrationBar);
        timeline->toolbar()->hide();
        m_narrationBar->show();
    } else if (!busy && m_narrationBar) {
        delete m_narrationBar;
        if (timeline)
            timeline->toolbar()->show();
    }
}

ExportSheet* EditorWindow::exportSheet() const
{
    return static_cast<ExportSheet*>(m_exportSheet.data());
}

void EditorWindow::presentExportSheet(Preferences& preferences)
{
    if (m_exportSheet) {
        m_exportSheet->raise();
        return;
    }
    // The sheet always opens on its options, whatever the last export left.
    m_sheetExport->setState(ExportController::State::idle());
    auto* sheet = new ExportSheet(m_model->project(), m_model->compositor(), *m_sheetExport, preferences, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_model->setShowingExport(false); });
    m_exportSheet = sheet;
    sheet->open();
}

void EditorWindow::updateTitle()
{
    setWindowTitle(PlainText::windowTitle(m_document->title()) + QStringLiteral("[*]"));
    setWindowModified(m_document->isDirty());
    setWindowFilePath(m_document->filePath());
}

DeleteRecordingSheet* EditorWindow::deletionSheet() const
{
    return m_deletionSheet;
}

// The confirmation shows exactly while the model holds a deletion to confirm.
void EditorWindow::followDeletion()
{
    const std::optional<RecordingDeletion>& deletion = m_model->deletion();
    // A sheet already answered (closing, deleted later) or asking about another clip gives way.
    if (m_deletionSheet
        && (!deletion || !m_deletionSheet->isVisible()
            || m_deletionSheet->property("clip").toUuid() != deletion->clip)) {
        m_deletionSheet->disconnect(this);
        m_deletionSheet->disconnect(m_model.get());
        m_deletionSheet->close();
        m_deletionSheet = nullptr;
    }
    if (!deletion || m_deletionSheet)
        return;
    m_deletionSheet = new DeleteRecordingSheet(*deletion, this);
    m_deletionSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_deletionSheet->setProperty("clip", deletion->clip);
    connect(m_deletionSheet, &DeleteRecordingSheet::confirmed, this, [this] {
        if (const std::optional<RecordingDeletion> deletion = m_model->deletion())
            m_model->deleteRecording(*deletion);
    });
    connect(m_deletionSheet, &QDialog::rejected, m_model.get(), &EditorModel::cancelDeletion);
    m_deletionSheet->open();
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeApproved && m_document->isDirty()) {
        event->ignore();
        if (m_asking)
            return;
        m_asking = true;
        // The answer may come at once (inside this event, where a nested close() is refused) or later.
        auto insideEvent = std::make_shared<bool>(true);
        auto answeredInside = std::make_shared<std::optional<bool>>();
        QPointer<EditorWindow> self(this);
        m_controller.resolveUnsavedChanges(this, [self, insideEvent, answeredInside](bool close) {
            if (!self)
                return;
            self->m_asking = false;
            if (*insideEvent) {
                *answeredInside = close;
                return;
            }
            if (close) {
                self->m_closeApproved = true;
                self->close();
            }
        });
        *insideEvent = false;
        if (*answeredInside != true)
            return;
        m_closeApproved = true;
    }
    event->accept();
    QMainWindow::closeEvent(event);
    m_controller.windowClosed(this);
}

void EditorWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        m_controller.windowActivated(this);
        refreshFileMenu();
    }
}

void EditorWindow::refreshFileMenu()
{
    if (m_fileMenu && !m_fileMenu->isVisible())
        emit m_fileMenu->aboutToShow();
}

} // namespace tavrin
