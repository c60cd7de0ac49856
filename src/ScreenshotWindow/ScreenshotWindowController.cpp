#include "ScreenshotWindow/ScreenshotWindowController.h"

#include "Controls/ModeSwitch.h"
#include "Controls/RowRoom.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/GpuError.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/ImportRefusals.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "ScreenshotWindow/ScreenshotToolbar.h"
#include "Screenshots/CanvasRenderer.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/AppActivation.h"
#include "Shell/ApplicationMenu.h"
#include "Shell/ModeTransition.h"
#include "Shell/Prompter.h"
#include "Support/Continuation.h"
#include "Support/Log.h"
#include "Support/ProcessMemory.h"

#include <QAction>
#include <QBackingStore>
#include <QPainter>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tavrin {

namespace {

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

ScreenshotWindowController::ScreenshotWindowController(std::function<ScreenshotWorkspace&()> workspace,
    Preferences& preferences, QString settingsFile, ScreenshotWindowHooks hooks, QObject* parent)
    : QObject(parent)
    , m_workspace(std::move(workspace))
    , m_preferences(preferences)
    , m_settingsFile(std::move(settingsFile))
    , m_hooks(std::move(hooks))
{
    m_release.setSingleShot(true);
    m_release.setInterval(kReleaseDelay);
    connect(&m_release, &QTimer::timeout, this, [] { releaseFreedMemory(); });
}

ScreenshotWindowController::~ScreenshotWindowController()
{
    // The window's destruction closes its X window: that close is no longer the controller's to withdraw.
    if (m_window) {
        m_window->removeEventFilter(this);
        if (QWindow* handle = m_window->windowHandle())
            handle->removeEventFilter(this);
    }
    delete m_window.data();
}

QWidget* ScreenshotWindowController::window() const
{
    return m_open ? m_window.data() : nullptr;
}

ModeSwitch* ScreenshotWindowController::modeSwitch() const
{
    return m_open ? m_switch.data() : nullptr;
}

ScreenshotToolbar* ScreenshotWindowController::toolbar() const
{
    return m_open ? m_toolbar.data() : nullptr;
}

std::vector<QWidget*> ScreenshotWindowController::hiddenEditors() const
{
    std::vector<QWidget*> editors;
    for (const QPointer<QWidget>& editor : m_hiddenEditors)
        if (editor)
            editors.push_back(editor);
    return editors;
}

QMainWindow* ScreenshotWindowController::makeWindow(std::shared_ptr<Compositor> compositor)
{
    auto* window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Screenshots"));
    window->setObjectName(QStringLiteral("screenshotsWindow"));
    auto* model = new ScreenshotEditorModel(m_workspace(), std::move(compositor), std::nullopt, m_preferences, window);
    model->areaCapture = m_hooks.captureArea;
    auto* view = new ScreenshotEditorView(model, window);
    window->setCentralWidget(view);
    m_view = view;

    // The toolbar's ways out share the view's output with the keyboard's.
    ScreenshotOutput* output = view->output();
    ScreenshotToolbar::Actions actions;
    actions.switchToRecordings = [this] { switchToRecordings(); };
    actions.newCapture = [this](bool screenshot) {
        if (m_hooks.newCapture)
            m_hooks.newCapture(screenshot ? CaptureTab::screenshot : CaptureTab::recording);
    };
    actions.makeTimer = m_hooks.makeTimer;
    auto* bar = new ScreenshotToolbar(model, output, std::move(actions), window);
    window->addToolBar(Qt::TopToolBarArea, bar);
    m_toolbar = bar;
    m_switch = bar->modeSwitch();

    // The keys every window on the desktop has; Ctrl+W goes the close button's way.
    auto* closeWindow = new QAction(QStringLiteral("Close Window"), window);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeWindow, &QAction::triggered, window, &QWidget::close);
    window->addAction(closeWindow);
    // Ctrl+Q is the application menu's Quit Tavrin.
    addApplicationMenu(window, m_hooks.showSettings, m_hooks.quit);
    QMenu* file = window->menuBar()->addMenu(QStringLiteral("&File"));
    if (m_hooks.fileMenu.run) {
        // Save or Export… and Export… here save and export the canvas, as Ctrl+S and Ctrl+Shift+E do.
        FileMenuHooks hooks = m_hooks.fileMenu;
        hooks.state = [state = std::move(hooks.state), model] {
            FileMenuState now = state ? state() : FileMenuState();
            now.canvasWindow = true;
            now.canvasHasPicture = !model->workspace().canvas().visibleImages().empty();
            return now;
        };
        hooks.run = [run = std::move(hooks.run), output](FileCommand command) {
            if (command == FileCommand::saveOrExport)
                output->saveImage();
            else if (command == FileCommand::exportMovie)
                output->exportImage();
            else
                run(command);
        };
        attachFileMenu(file, hooks);
        // The application's menu is made again each time it shows (after the connection above); Close Window ends
        // it every time.
        const auto endWithClose = [file, closeWindow] {
            file->addSeparator();
            file->addAction(closeWindow);
        };
        endWithClose();
        connect(file, &QMenu::aboutToShow, window, endWithClose);
    } else {
        file->addAction(closeWindow);
    }
    // On a screen with less room than the window asks the screen wins: its least size gives way as an editor's does,
    // and the window is cut to the work area.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QSize frameRoom(kFrameAllowance.left() + kFrameAllowance.right(),
        kFrameAllowance.top() + kFrameAllowance.bottom());
    if (screen)
        view->setRoom(contentRoom(area, kFrameAllowance,
            window->menuBar()->sizeHint().height() + bar->sizeHint().height()));
    const QSize size = screen ? QSize(kWidth, kHeight).boundedTo(area.size() - frameRoom) : QSize(kWidth, kHeight);
    window->resize(size.expandedTo(window->minimumSizeHint()));
    const QByteArray saved
        = QSettings(m_settingsFile, QSettings::IniFormat).value(QLatin1String(kGeometryKey)).toByteArray();
    if ((saved.isEmpty() || !window->restoreGeometry(saved)) && screen) {
        QRect frame(QPoint(), window->size() + frameRoom);
        frame.moveCenter(area.center());
        window->move(frame.topLeft());
    }
    window->installEventFilter(this);
    m_window = window;
    return window;
}

std::shared_ptr<Compositor> ScreenshotWindowController::compositor() const
{
    return m_hooks.compositor ? m_hooks.compositor() : RenderEngine::shared();
}

void ScreenshotWindowController::paintAhead(QMainWindow& window)
{
    // The native window, its buffer taken and touched, and every control painted once, as the first showing would:
    // that showing then only maps the window and paints into memory it already has.
    (void)window.winId();
    (void)window.grab();
    QBackingStore* store = window.backingStore();
    if (!store)
        return;
    const QRect whole(QPoint(), window.size());
    store->resize(whole.size());
    store->beginPaint(whole);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, Qt::transparent);
    }
    store->endPaint();
}

void ScreenshotWindowController::prepare()
{
    const std::function<std::shared_ptr<Compositor>()> make
        = m_hooks.compositor ? m_hooks.compositor : [] { return RenderEngine::shared(); };
    continueWith(QtConcurrent::run(make), this, [this](const std::shared_ptr<Compositor>& made) {
        if (!made)
            return;
        if (!m_drawnAhead) {
            m_drawnAhead = true;
            // A picture of the screen (a display's shot; an area's is smaller) on a frame of about the stage's.
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QSize picture = screen ? (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize()
                                         : QSize(kWidth, kHeight);
            (void)CanvasRenderer::drawAhead(made, picture, kWidth);
        }
        m_workspace();
        if (!m_window) {
            makeWindow(made);
            // Kept away until shown: nothing of the open canvas is drawn meanwhile.
            m_view->putAway();
            paintAhead(*m_window);
        }
    });
}

void ScreenshotWindowController::show(QWidget* replacing)
{
    const std::shared_ptr<Compositor> compositor = m_window ? nullptr : this->compositor();
    if (!m_window && !compositor) {
        Prompter::current().alert(nullptr,
            { QStringLiteral("Tavrin"), GpuError::sentence(GpuError::Kind::NoDevice), {}, {},
                Prompter::Severity::critical },
            [](int) {});
        return;
    }
    QMainWindow* window = m_window ? m_window.data() : makeWindow(compositor);
    if (!m_open) {
        m_open = true;
        m_release.stop();
        // A window kept minimised comes back as a new one would, on screen.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->setWindowOpacity(1.0);
        m_view->comeBack();
        AppActivation::shared().windowOpened();
        qCInfo(log::app) << "Opened the screenshots window";
    }
    if (replacing && replacing != window && replacing->isVisible()) {
        const bool listed = std::any_of(m_hiddenEditors.begin(), m_hiddenEditors.end(),
            [replacing](const QPointer<QWidget>& editor) { return editor == replacing; });
        if (!listed)
            m_hiddenEditors.emplace_back(replacing);
        ModeTransition::swap(replacing, window, [](QWidget* editor) { editor->hide(); });
        return;
    }
    // An editor that is not on screen is not remembered: it would come back unasked.
    bringToFront(window);
}

void ScreenshotWindowController::switchToRecordings()
{
    QWidget* const open = window();
    const std::optional<QRect> frame = open ? std::optional<QRect>(open->geometry()) : std::nullopt;
    QWidget* editor = nullptr;
    while (!editor && !m_hiddenEditors.empty()) {
        editor = m_hiddenEditors.back();
        m_hiddenEditors.pop_back();
    }
    if (!editor && m_hooks.frontmostEditor)
        editor = m_hooks.frontmostEditor();

    if (editor) {
        if (!open) {
            bringToFront(editor);
        } else if (editor != open) {
            QPointer<QWidget> shown(editor);
            ModeTransition::swap(m_window, editor, [this, shown](QWidget*) {
                // The other editors that stepped aside wait behind the one shown, on its frame.
                for (const QPointer<QWidget>& hidden : m_hiddenEditors) {
                    if (!hidden || !shown)
                        continue;
                    hidden->setGeometry(shown->geometry());
                    hidden->show();
                    hidden->stackUnder(shown);
                }
                m_hiddenEditors.clear();
                if (QWidget* screenshots = window())
                    screenshots->close();
            });
        }
        return;
    }

    const QStringList recents = m_hooks.recentProjects ? m_hooks.recentProjects() : QStringList();
    if (recents.isEmpty()) {
        if (m_hooks.showCaptureBar)
            m_hooks.showCaptureBar();
        return;
    }
    if (m_hooks.openProject)
        m_hooks.openProject(recents.first());
    QMainWindow* opened = m_hooks.frontmostEditor ? m_hooks.frontmostEditor() : nullptr;
    if (!opened)
        return; // the opener told why; the screenshots window stays
    if (frame)
        opened->setGeometry(*frame);
    if (open)
        open->close();
}

bool ScreenshotWindowController::openPictures(const QStringList& paths)
{
    ScreenshotWorkspace& workspace = m_workspace();
    std::vector<ScreenshotLibrary::ImportRefusal> refused;
    const std::vector<ScreenshotItem> items = workspace.library().importFiles(paths, &refused);
    // Said over the window when it shows the pictures taken, else over the editor in front (the one a movie chosen
    // with the pictures just opened in), else on its own.
    const auto tellRefused = [&] {
        QWidget* front = m_window && m_window->isVisible() ? m_window.data() : nullptr;
        if (QWidget* editor = m_hooks.frontmostEditor ? m_hooks.frontmostEditor() : nullptr;
            !front && editor && editor->isVisible() && !editor->isMinimized())
            front = editor;
        ImportRefusals::tell(front, refused);
    };
    if (items.empty() || !workspace.open(items.front())) {
        tellRefused();
        return false;
    }
    for (size_t i = 1; i < items.size(); ++i)
        workspace.add(items[i]);
    show();
    tellRefused();
    return true;
}

void ScreenshotWindowController::resolveUnsavedCanvas(ScreenshotWorkspace& workspace, std::function<void(bool)> answer)
{
    if (!workspace.hasUnsavedChanges() || !workspace.saveNow()) {
        answer(true);
        return;
    }
    // Over the canvas's window when it shows, else over the window in front.
    QWidget* over = m_window && m_window->isVisible() ? m_window.data() : nullptr;
    if (over)
        bringToFront(m_window);
    const QString name = workspace.canvas().name();
    const Prompter::Alert alert { QStringLiteral("Tavrin"),
        QStringLiteral("Do you want to save the changes you made to \u201C%1\u201D?").arg(name),
        QStringLiteral("They could not be saved: %1 Your changes will be lost if you don\u2019t save them.")
            .arg(workspace.saveFailure().value_or(QString())),
        { QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don\u2019t Save") },
        Prompter::Severity::warning };
    QPointer<ScreenshotWindowController> guarded(this);
    Prompter::current().alert(over, alert, [guarded, &workspace, name, answer = std::move(answer)](int choice) {
        switch (choice) {
        case 0:
            if (const std::optional<QString> failure = workspace.saveNow()) {
                Prompter::current().alert(guarded ? guarded->m_window.data() : nullptr,
                    { QStringLiteral("Tavrin"), QStringLiteral("\u201C%1\u201D could not be saved.").arg(name),
                        *failure, {}, Prompter::Severity::critical },
                    [](int) {});
                answer(false);
                return;
            }
            answer(true);
            return;
        case 2:
            answer(true);
            return;
        default:
            answer(false);
            return;
        }
    });
}

bool ScreenshotWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Show) {
            // The X window is kept for the next shot: its close only withdraws it (below), since a QWindow whose
            // close is accepted destroys its native window, and the next showing would make and map a new one. The
            // native window is the one the first showing made: one made ahead, before the window was ever placed
            // on the screen, would not know its frame yet, and the offscreen platform would place it off by that.
            if (QWindow* handle = m_window->windowHandle())
                handle->installEventFilter(this);
        }
        if (event->type() == QEvent::WindowActivate && m_hooks.clearActiveDocument)
            m_hooks.clearActiveDocument();
        else if (event->type() == QEvent::Close && m_open)
            windowClosing();
    } else if (m_window && watched == m_window->windowHandle() && event->type() == QEvent::Close) {
        // Closed by its button, its keys or the application's quit: withdrawn, not destroyed. The close counts as
        // done, so a quit goes on.
        if (m_open)
            windowClosing();
        m_window->hide();
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ScreenshotWindowController::windowClosing()
{
    QMainWindow* window = m_window;
    QSettings(m_settingsFile, QSettings::IniFormat).setValue(QLatin1String(kGeometryKey), window->saveGeometry());
    // The editing state goes first: what that ends (a caption left blank) is in the canvas the workspace saves.
    m_view->putAway();
    m_workspace().suspend();
    const QRect frame = window->geometry();
    for (const QPointer<QWidget>& editor : m_hiddenEditors) {
        if (!editor)
            continue;
        editor->setGeometry(frame);
        bringToFront(editor);
    }
    m_hiddenEditors.clear();
    m_open = false;
    // The canvas's pictures, textures and drawn frame, and the canvas preview's picture and encoding, are freed once
    // the preview is written and the render thread has deleted the textures. The allocator keeps such memory for the
    // next allocations (up to 32 MiB at a heap's top, and whatever lies below it), and the process stayed that much
    // larger: it goes back to the system once the window stayed closed for kReleaseDelay after that, so that the
    // next shot of a series finds it at hand.
    const QFuture<void> preview = m_workspace().lastPreview();
    const std::shared_ptr<Compositor> drawing = compositor();
    continueWith(preview, this, [this, drawing](const QFuture<void>&) {
        if (!drawing) {
            if (!m_open)
                m_release.start();
            return;
        }
        continueWith(drawing->device().submit([] { }), this, [this](const QFuture<void>&) {
            if (!m_open)
                m_release.start();
        });
    });
    AppActivation::shared().windowClosed();
}

} // namespace tavrin
