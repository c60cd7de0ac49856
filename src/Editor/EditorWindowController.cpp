#include "Editor/EditorWindowController.h"

#include "Editor/EditorModel.h"
#include "Editor/EditorNotices.h"
#include "Editor/EditorWindow.h"
#include "Export/ClipImport.h"
#include "Platform/Gpu/GpuError.h"
#include "Project/BundleFiles.h"
#include "Render/ImageImport.h"
#include "Render/RenderEngine.h"
#include "Shell/AppActivation.h"
#include "Shell/AppModel.h"
#include "Shell/FileManagerReveal.h"
#include "Shell/NamePrompt.h"
#include "Shell/PanelFolders.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenshotWindows.h"
#include "Support/Log.h"
#include "Support/PlainText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace tavrin {

namespace {

QString cleanedPath(const QString& bundle)
{
    return QDir::cleanPath(QFileInfo(bundle).absoluteFilePath());
}

} // namespace

EditorWindowController::EditorWindowController(EditorServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // A dropped video opened as new becomes a project of its own the way the application imports videos.
    if (!m_services.dropOpeners.openVideo && m_services.importVideos)
        m_services.dropOpeners.openVideo
            = [importVideos = m_services.importVideos](const QString& path) { importVideos({ path }, {}); };
    // A dropped picture opened as new goes onto a canvas in the screenshots window.
    if (!m_services.dropOpeners.openImage)
        m_services.dropOpeners.openImage = [](const QString& path) {
            ScreenshotWindows* screenshots = ScreenshotWindows::current();
            return screenshots && screenshots->openPictures({ path });
        };
}

EditorWindowController::~EditorWindowController()
{
    for (const QPointer<EditorWindow>& window : std::exchange(m_editors, {}))
        delete window.data();
}

ProjectDocument* EditorWindowController::present(const RecordingProject& project, bool unsaved)
{
    if (unsaved)
        qCWarning(log::editor).noquote() << "the project on disk lacks the editor's state:"
                                         << PlainText::oneLine(project.url);
    return present(std::make_unique<ProjectDocument>(project, m_services.documents));
}

ProjectDocument* EditorWindowController::present(std::unique_ptr<ProjectDocument> document)
{
    const RecordingProject& project = document->project();
    m_services.documents.noteRecent(project.url);
    if (m_services.appModel)
        m_services.appModel->refreshRecentProjects();

    if (EditorWindow* window = windowFor(project.url)) {
        bringForward(window);
        return window->document();
    }

    std::shared_ptr<Compositor> compositor = m_services.compositor ? m_services.compositor() : RenderEngine::shared();
    if (!compositor) {
        presentError(GpuError::sentence(GpuError::Kind::NoDevice));
        return nullptr;
    }

    if (m_services.documents.openDocuments)
        m_services.documents.openDocuments->add(document.get());
    const QString name = document->title();
    const CaptureMetadata metadata = project.metadata;
    auto* window = new EditorWindow(std::move(document), std::move(compositor), *m_services.preferences,
        m_services.noticeClock ? m_services.noticeClock() : nullptr, *this);
    m_editors.emplace_back(window);
    AppActivation::shared().windowOpened(window);
    bringForward(window);
    setActiveDocument(window->document());
    window->model()->prepare();
    qCInfo(log::editor, "opened editor for %s (%ldx%ld, %.*fs)", qUtf8Printable(PlainText::oneLine(name)),
        long(std::lround(metadata.pixelSize.width())), long(std::lround(metadata.pixelSize.height())), 2,
        metadata.duration);
    return window->document();
}

EditorWindow* EditorWindowController::windowFor(const QString& bundle) const
{
    const QString path = cleanedPath(bundle);
    for (const QPointer<EditorWindow>& window : m_editors)
        if (window && cleanedPath(window->document()->project().url) == path)
            return window;
    return nullptr;
}

EditorWindow* EditorWindowController::windowOf(const ProjectDocument* document) const
{
    for (const QPointer<EditorWindow>& window : m_editors)
        if (window && window->document() == document)
            return window;
    return nullptr;
}

void EditorWindowController::importIntoActive()
{
    if (ProjectDocument* document = m_activeDocument) {
        if (EditorWindow* window = windowOf(document))
            bringForward(window);
        document->requestImport();
        return;
    }
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Import");
    panel.message = QStringLiteral("Choose a video to open as a project, or images to edit.");
    panel.folder = PanelFolders::videos();
    panel.filters = { QStringLiteral("Videos and images (%1 %2)")
                          .arg(ClipImport::videoPatterns().join(QLatin1Char(' ')),
                              ImageImport::filePatterns().join(QLatin1Char(' '))) };
    panel.multiple = true;
    Prompter::current().chooseFiles(nullptr, panel, [self = QPointer(this)](std::optional<QStringList> chosen) {
        if (!self || !chosen)
            return;
        // Videos become projects first, then the pictures go onto a canvas; the screenshot library passes over
        // whatever it cannot read as a picture. The pictures wait for the videos' editors, so that their canvas, or
        // the alert of those refused, opens in front of them.
        QStringList videos;
        QStringList images;
        for (const QString& file : *chosen)
            (ClipImport::kindOf(file) == ClipImport::Kind::video ? videos : images) << file;
        const auto openPictures = [images] {
            if (ScreenshotWindows* screenshots = ScreenshotWindows::current(); screenshots && !images.isEmpty())
                screenshots->openPictures(images);
        };
        if (!videos.isEmpty() && self->m_services.importVideos)
            self->m_services.importVideos(videos, openPictures);
        else
            openPictures();
    });
}

void EditorWindowController::renameActive()
{
    rename(m_activeDocument);
}

void EditorWindowController::rename(ProjectDocument* document)
{
    if (!document)
        return;
    QPointer<ProjectDocument> guarded(document);
    // A name the document refuses is asked for again, as typed, with the reason; a failure of the disk is told.
    NamePrompt::askChecked(QStringLiteral("Rename recording"), document->title(), windowOf(document),
        [self = QPointer(this), guarded](const QString& name) -> std::optional<QString> {
            if (!self || !guarded)
                return std::nullopt;
            try {
                guarded->rename(name);
            } catch (const DocumentError& refused) {
                return refused.message();
            } catch (const std::exception& error) {
                self->presentError(EditorModel::sentence(error));
            }
            return std::nullopt;
        });
}

void EditorWindowController::showActiveInFileManager()
{
    showInFileManager(m_activeDocument);
}

void EditorWindowController::showInFileManager(ProjectDocument* document)
{
    if (!document)
        return;
    revealInFileManager(document->filePath(), windowOf(document), [path = document->filePath()](bool shown) {
        if (!shown)
            qCWarning(log::editor).noquote() << "no file manager could show" << PlainText::oneLine(path);
    });
}

void EditorWindowController::duplicate(ProjectDocument* document)
{
    if (!document)
        return;
    try {
        present(document->duplicate());
    } catch (const std::exception& error) {
        presentError(EditorModel::sentence(error));
    }
}

void EditorWindowController::saveOrExportActive()
{
    ProjectDocument* document = m_activeDocument;
    if (!document)
        return;
    EditorWindow* window = windowOf(document);
    if (!window)
        return save(document);
    Prompter::Alert alert;
    alert.title = QStringLiteral("Tavrin");
    alert.text = QStringLiteral("Export the video, or save the project?");
    alert.detail = QStringLiteral("Exporting makes an MP4 or GIF to share. Saving keeps “%1” as a Tavrin project, so "
                                  "you can keep editing it later.")
                       .arg(document->title());
    alert.buttons
        = { QStringLiteral("Export Video…"), QStringLiteral("Save Project"), QStringLiteral("Cancel") };
    QPointer<ProjectDocument> guarded(document);
    Prompter::current().alert(window, alert, [self = QPointer(this), guarded](int button) {
        if (!self || !guarded)
            return;
        if (button == 0)
            guarded->requestExport();
        else if (button == 1)
            self->save(guarded);
    });
}

void EditorWindowController::saveActive()
{
    save(m_activeDocument);
}

void EditorWindowController::save(ProjectDocument* document)
{
    if (!document)
        return;
    try {
        document->save();
    } catch (const std::exception& error) {
        presentSaveFailure(error, document);
    }
}

void EditorWindowController::saveActiveAs()
{
    ProjectDocument* document = m_activeDocument;
    if (!document)
        return;
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Save As");
    panel.message = QStringLiteral("Saves a copy of the recording, with your edits, and continues in the copy.");
    // A folder path ending in the name opens the panel in the folder with the name filled in.
    panel.folder = QFileInfo(document->filePath()).absolutePath() + QLatin1Char('/') + document->title();
    panel.filters = { QStringLiteral("Tavrin projects (*.tavrin)") };
    panel.save = true;
    // An existing project is a target like a file, not a folder to enter.
    panel.bundlesAsItems = true;
    QPointer<ProjectDocument> guarded(document);
    Prompter::current().chooseFiles(
        windowOf(document), panel, [self = QPointer(this), guarded](std::optional<QStringList> chosen) {
            if (!self || !guarded || !chosen || chosen->isEmpty())
                return;
            QString target = chosen->first();
            if (!target.endsWith(QStringLiteral(".tavrin")))
                target += QStringLiteral(".tavrin");
            self->saveAs(guarded, target);
        });
}

void EditorWindowController::saveAs(ProjectDocument* document, const QString& target)
{
    const auto write = [self = QPointer(this), guarded = QPointer(document), target] {
        if (!self || !guarded)
            return;
        try {
            guarded->save(target);
        } catch (const std::exception& error) {
            self->presentSaveFailure(error, guarded);
            return;
        }
        self->m_services.documents.noteRecent(guarded->filePath());
        if (self->m_services.appModel)
            self->m_services.appModel->refreshRecentProjects();
    };
    if (BundleFiles::same(target, document->filePath()) || !BundleFiles::isOccupied(target))
        return write();
    // A target that would be refused is told as such, not asked about first.
    try {
        document->checkSaveTarget(target);
    } catch (const std::exception& error) {
        presentSaveFailure(error, document);
        return;
    }
    const QFileInfo replaced(target);
    const Prompter::Alert alert { QStringLiteral("Tavrin"),
        QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?").arg(replaced.fileName()),
        QStringLiteral("A project with the same name already exists in \u201c%1\u201d. Replacing it moves it to the "
                       "Trash.")
            .arg(replaced.dir().dirName()),
        { QStringLiteral("Replace"), QStringLiteral("Cancel") }, Prompter::Severity::warning };
    Prompter::current().alert(windowOf(document), alert, [write](int button) {
        if (button == 0)
            write();
    });
}

void EditorWindowController::openWithPanel()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Open");
    panel.message = QStringLiteral("Choose a Tavrin recording to open.");
    panel.folder = m_services.preferences->recordingsFolder();
    // Older bundles keep the name of the program's first release.
    panel.filters = { QStringLiteral("Tavrin projects (*.tavrin *.orvel)") };
    panel.chooseFolders = true;
    panel.multiple = true;
    Prompter::current().chooseFiles(nullptr, panel, [self = QPointer(this)](std::optional<QStringList> chosen) {
        if (!self || !chosen)
            return;
        if (self->m_services.openProjects) {
            self->m_services.openProjects(*chosen);
            return;
        }
        if (self->m_services.appModel)
            for (const QString& bundle : *chosen)
                self->m_services.appModel->openProject(bundle);
    });
}

void EditorWindowController::presentError(const QString& message)
{
    if (m_services.presentError) {
        m_services.presentError(message);
        return;
    }
    Prompter::current().alert(
        nullptr, { QStringLiteral("Tavrin"), message, {}, {}, Prompter::Severity::critical }, [](int) {});
}

void EditorWindowController::resolveAllUnsavedChanges(std::function<void(bool)> answer)
{
    auto gate = std::make_shared<QuitGate>();
    gate->answer = std::move(answer);
    gate->wasActive = QApplication::activeWindow();
    gate->first = windowOf(m_activeDocument);
    resolveNext(std::move(gate));
}

void EditorWindowController::keepUnsavedChangesForRecovery()
{
    for (const QPointer<EditorWindow>& window : m_editors)
        if (window)
            window->document()->writePendingAutosave();
}

void EditorWindowController::resolveNext(std::shared_ptr<QuitGate> gate)
{
    // The active editor first, then the others in the order they opened, read afresh at each step: an editor opened
    // while a question waits is asked about too, and none is asked about twice.
    std::vector<EditorWindow*> order;
    if (gate->first)
        order.push_back(gate->first);
    for (const QPointer<EditorWindow>& window : m_editors)
        if (window && window != gate->first)
            order.push_back(window);
    for (EditorWindow* window : order) {
        const bool answered = std::any_of(gate->answered.begin(), gate->answered.end(),
            [window](const QPointer<EditorWindow>& done) { return done == window; });
        if (answered || !window->document()->isDirty())
            continue;
        gate->answered.emplace_back(window);
        QPointer<EditorWindow> asked(window);
        resolveUnsavedChanges(window, [this, gate, asked](bool carryOn) {
            if (!carryOn) {
                // Cancelled: the editors answered so far ask again at their next close, and the window the quit was
                // asked from comes back in front with the keyboard (the questions brought their editors forward).
                for (const QPointer<EditorWindow>& done : gate->answered)
                    if (done)
                        done->m_closeApproved = false;
                if (QWidget* was = gate->wasActive; was && was->isVisible() && was != asked) {
                    was->raise();
                    was->activateWindow();
                }
                gate->answer(false);
                return;
            }
            // The quit that follows closes every window: those answered close without asking again (a Don’t Save
            // leaves its document dirty, and a close refused there would stop the quit).
            if (asked)
                asked->m_closeApproved = true;
            resolveNext(gate);
        });
        return;
    }
    gate->answer(true);
}

void EditorWindowController::resolveUnsavedChanges(EditorWindow* window, std::function<void(bool)> answer)
{
    ProjectDocument* document = window->document();
    if (!document->isDirty()) {
        answer(true);
        return;
    }
    // A question about this document is already waiting (its window's close, asked while the quit's questions
    // were about other editors): its answer serves both, and the document is asked about once.
    if (auto waiting = m_waitingAnswers.find(window); waiting != m_waitingAnswers.end()) {
        waiting->second.push_back(std::move(answer));
        return;
    }
    m_waitingAnswers[window].push_back(std::move(answer));
    // A window taken away with its question unanswered leaves no one waiting under its address.
    connect(window, &QObject::destroyed, this, [this, window] { m_waitingAnswers.erase(window); },
        Qt::SingleShotConnection);
    bringForward(window);
    const Prompter::Alert alert { QStringLiteral("Tavrin"),
        QStringLiteral("Do you want to save the changes you made to “%1”?").arg(document->title()),
        QStringLiteral("Your changes will be lost if you don’t save them."),
        { QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don’t Save") },
        Prompter::Severity::warning };
    QPointer<EditorWindow> guarded(window);
    ++m_openQuestions;
    Prompter::current().alert(window, alert, [this, window, guarded](int choice) {
        --m_openQuestions;
        std::vector<std::function<void(bool)>> answers = std::move(m_waitingAnswers[window]);
        m_waitingAnswers.erase(window);
        const auto answerAll = [&answers](bool carryOn) {
            for (const std::function<void(bool)>& answer : answers)
                answer(carryOn);
        };
        if (!guarded) {
            answerAll(false);
            return;
        }
        ProjectDocument* document = guarded->document();
        switch (choice) {
        case 0:
            try {
                document->save();
            } catch (const std::exception& error) {
                presentSaveFailure(error, document);
                answerAll(false);
                return;
            }
            answerAll(true);
            return;
        case 2:
            // The document keeps its changes in memory; only its crash-recovery record goes.
            document->discardAutosave();
            answerAll(true);
            return;
        default:
            answerAll(false);
            return;
        }
    });
}

void EditorWindowController::presentSaveFailure(const std::exception& error, ProjectDocument* document)
{
    EditorWindow* window = windowOf(document);
    const QString title = document->title();
    qCWarning(log::editor).noquote() << "could not save" << PlainText::oneLine(title) << ":"
                                     << PlainText::oneLine(QString::fromUtf8(error.what()));
    Prompter::current().alert(window,
        { QStringLiteral("Tavrin"), QStringLiteral("“%1” could not be saved.").arg(title), EditorModel::sentence(error),
            {}, Prompter::Severity::critical },
        [](int) {});
}

void EditorWindowController::startNewCapture(CaptureTab tab)
{
    // The editors in the order they opened, then the screenshots window: those on screen step aside.
    std::vector<QWidget*> windows;
    for (const QPointer<EditorWindow>& window : m_editors)
        windows.push_back(window);
    if (ScreenshotWindows* screenshots = ScreenshotWindows::current())
        windows.push_back(screenshots->window());
    m_steppedAside.clear();
    for (QWidget* window : windows) {
        if (window && window->isVisible()) {
            m_steppedAside.emplace_back(window);
            window->hide();
        }
    }
    if (m_services.appModel)
        m_services.appModel->setOpensEditorNext(!m_steppedAside.empty());
    if (m_services.showCaptureBar)
        m_services.showCaptureBar(tab);
}

void EditorWindowController::bringBackEditors()
{
    for (const QPointer<QWidget>& window : std::exchange(m_steppedAside, {})) {
        if (!window)
            continue;
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

QMainWindow* EditorWindowController::frontmostWindow() const
{
    // X11 keeps no stacking order without a window manager: the front is the shown window activated last.
    EditorWindow* front = nullptr;
    for (const QPointer<EditorWindow>& window : m_editors)
        if (window && window->isVisible() && (!front || window->activationOrder() > front->activationOrder()))
            front = window;
    if (front)
        return front;
    for (auto it = m_editors.rbegin(); it != m_editors.rend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

std::vector<EditorWindow*> EditorWindowController::windows() const
{
    std::vector<EditorWindow*> open;
    for (const QPointer<EditorWindow>& window : m_editors)
        if (window)
            open.push_back(window);
    return open;
}

// Restored first when minimized (show() leaves a minimized window as it is); a maximized one comes back maximized.
void EditorWindowController::bringForward(EditorWindow* window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // The window manager activates it a moment later; until then it is already the one in front, the window that
    // what comes next (an alert, a panel) belongs over.
    window->m_activationOrder = ++m_activations;
}

void EditorWindowController::windowActivated(EditorWindow* window)
{
    window->m_activationOrder = ++m_activations;
    setActiveDocument(window->document());
}

void EditorWindowController::windowClosed(EditorWindow* window)
{
    const bool wasEditor = std::erase_if(m_editors, [&](const QPointer<EditorWindow>& w) { return w == window; }) > 0;
    std::erase_if(m_editors, [](const QPointer<EditorWindow>& w) { return !w; });
    if (!wasEditor)
        return;
    if (m_services.documents.openDocuments)
        m_services.documents.openDocuments->remove(window->document());
    if (!m_activeDocument || m_activeDocument == window->document()) {
        EditorWindow* last = m_editors.empty() ? nullptr : m_editors.back().data();
        setActiveDocument(last ? last->document() : nullptr);
    }
    AppActivation::shared().windowClosed();
    // The window, its document and the editor's work go once the close has run through.
    window->deleteLater();
}

void EditorWindowController::setActiveDocument(ProjectDocument* document)
{
    if (m_activeDocument == document)
        return;
    m_activeDocument = document;
    emit activeDocumentChanged();
}

} // namespace tavrin
