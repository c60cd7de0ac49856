#include "Tours/TourLiveWindows.h"

#include "Controls/CaptureChip.h"
#include "DropDialogs/DropChoiceDialog.h"
#include "Editor/EditorAutomation.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Platform/X11/WindowFrame.h"
#include "Project/AutosaveRecord.h"
#include "Project/BundleFiles.h"
#include "Project/ProjectDocument.h"
#include "Project/RecordingProject.h"
#include "ScreenshotWindow/ScreenshotWindowController.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/AppModel.h"
#include "Shell/AppStage.h"
#include "Tours/TourCamera.h"
#include "Tours/TourError.h"
#include "Tours/TourLog.h"
#include "Tours/TourWaits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// A request of the tour: a fresh id, the selection cleared, everything else off unless the step sets it.
EditorAutomation::Request request()
{
    EditorAutomation::Request request;
    request.selection = TimelineSelection::none();
    return request;
}

void send(const EditorAutomation::Request& request)
{
    EditorAutomation::shared().setRequest(request);
}

// Whether the window shows a toolbar with at least one item (its title bar, on both kinds of window).
bool hasToolbarItems(const QWidget* window)
{
    const QList<QToolBar*> bars = window->findChildren<QToolBar*>();
    return std::any_of(bars.begin(), bars.end(), [](const QToolBar* bar) { return !bar->actions().isEmpty(); });
}

// Notes that a widget painted: once it has, while shown, it stands on its window's surface.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    QWidget* m_widget;
    bool m_painted = false;
};

// The chips of the windows that show their titles cut short, as "“No microp…”".
QStringList cutChipTitles(const QList<QWidget*>& windows)
{
    QStringList cut;
    for (const QWidget* window : windows) {
        for (const CaptureChip* chip : window->findChildren<CaptureChip*>()) {
            if (chip->isVisibleTo(window) && chip->shownTitle() != chip->title())
                cut << QStringLiteral("“") + chip->shownTitle() + QStringLiteral("”");
        }
    }
    return cut;
}

QString printed(const QRect& place)
{
    return TourLiveWindows::frameText(place.x(), place.y(), place.width(), place.height());
}

} // namespace

TourLiveWindows::TourLiveWindows(TourWindows windows, const TourCamera& camera, const TourLog& log,
    QString scratchFolder, std::function<void(double)> wait)
    : m_windows(std::move(windows))
    , m_camera(camera)
    , m_log(log)
    , m_scratch(std::move(scratchFolder))
    , m_wait(std::move(wait))
{
    if (!m_wait)
        m_wait = TourWaits::turn;
    if (!m_windows.showSettings)
        m_windows.showSettings = [] { SettingsWindowController::shared().show(); };
}

QString TourLiveWindows::numberText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString TourLiveWindows::frameText(double x, double y, double width, double height)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(numberText(x), numberText(y), numberText(width), numberText(height));
}

void TourLiveWindows::run(const RecordingProject& staged, const QUuid& arrow)
{
    const auto all = [] { return TourCamera::appWindows(); };
    AppStage& stage = m_windows.app.stage();

    // The editor: a new document of its own, so one already open on the bundle (brought forward instead) fails.
    std::vector<ProjectDocument*> open;
    for (EditorWindow* window : m_windows.editors.windows())
        open.push_back(window->document());
    ProjectDocument* document = m_windows.editors.present(staged);
    EditorWindow* editor = nullptr;
    if (document && std::find(open.begin(), open.end(), document) == open.end()) {
        for (EditorWindow* window : m_windows.editors.windows())
            if (window->document() == document)
                editor = window;
    }
    if (!editor)
        throw TourError(QStringLiteral("the editor did not open"));
    editor->resize(1440, 900);
    if (const QScreen* screen = editor->screen()) {
        QRect frame = editor->windowHandle() ? windowFrame(*editor->windowHandle()) : editor->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        editor->move(frame.topLeft());
    }
    editor->raise();
    editor->activateWindow();
    m_wait(2.5);

    EditorAutomation::Request r1 = request();
    r1.seek = 5.0;
    r1.selection = TimelineSelection::annotation(arrow);
    send(r1);
    m_wait(1.0);
    m_camera.shoot({ editor }, QStringLiteral("window-editor"));

    EditorAutomation::Request r2 = request();
    r2.seek = 2.6;
    r2.tool = AnnotationKind::rectangle;
    send(r2);
    m_wait(1.0);
    m_camera.shoot({ editor }, QStringLiteral("window-drawing"));

    // The watermark is switched on and off as a change of the look, not an undo step.
    const auto setWatermark = [document](bool on) {
        RenderSettings render = document->project().render;
        render.branding.watermark.enabled = on;
        document->setRender(render);
    };
    const auto popover = [](double seek, const char* name) {
        EditorAutomation::Request r = request();
        r.seek = seek;
        r.popover = QString::fromLatin1(name);
        return r;
    };
    setWatermark(true);
    send(popover(1.2, "watermark"));
    m_wait(1.5);
    m_camera.shoot(all(), QStringLiteral("window-watermark"));
    setWatermark(false);
    send(popover(1.2, "logo"));
    m_wait(1.5);
    m_camera.shoot(all(), QStringLiteral("window-logo"));
    send(popover(3.2, "gif"));
    m_wait(2.5);
    m_camera.shoot(all(), QStringLiteral("window-gif"));

    EditorAutomation::Request r6 = request();
    r6.seek = 5.0;
    r6.showExport = true;
    send(r6);
    m_wait(1.5);
    m_camera.shoot(all(), QStringLiteral("window-export"));
    send(request());
    m_wait(1.0);

    // Recordings → Screenshots → Recordings: the screenshots window takes the editor's exact place, and gives it
    // back. The places compared are the windows' own rectangles: Qt's frame of a window can be a stale measure
    // (see windowFrame), and both windows wear the same frame.
    const QRect editorPlace = editor->geometry();
    m_windows.screenshots.show(editor);
    m_wait(2.0);
    if (QWidget* screenshots = m_windows.screenshots.window()) {
        const QRect place = screenshots->geometry();
        const double alpha = screenshots->windowOpacity();
        if (place != editorPlace || alpha != 1.0 || editor->isVisible())
            throw TourError(QStringLiteral("Screenshots did not take the editor's place (%1 vs %2, alpha %3, editor "
                                           "visible %4)")
                                .arg(printed(place), printed(editorPlace), numberText(alpha),
                                    editor->isVisible() ? QStringLiteral("true") : QStringLiteral("false")));
        if (!hasToolbarItems(screenshots))
            throw TourError(QStringLiteral("the Screenshots title bar is empty"));
        m_camera.shoot({ screenshots }, QStringLiteral("window-screenshots-mode"));
    }
    m_windows.screenshots.switchToRecordings();
    m_wait(1.5);
    if (!editor->isVisible() || !hasToolbarItems(editor))
        throw TourError(QStringLiteral("switching back to Recordings did not bring the editor back"));
    const QRect back = editor->geometry();
    if (back != editorPlace || editor->windowOpacity() != 1.0 || m_windows.screenshots.window())
        throw TourError(QStringLiteral("the editor came back moved, faded or still behind Screenshots (%1 vs %2, "
                                       "alpha %3)")
                            .arg(printed(back), printed(editorPlace), numberText(editor->windowOpacity())));
    m_camera.shoot(all(), QStringLiteral("window-back-to-recordings"));
    m_log.note(QStringLiteral("  ✓ Recordings → Screenshots → Recordings, title bar in both"));

    // The drop dialog, for a copy of the recording in the tour's own scratch folder.
    const QString dropCopy = QDir(m_scratch).filePath(QStringLiteral("onboarding.mov"));
    QFile::remove(dropCopy);
    QFile capture(QDir(staged.url).filePath(QString::fromLatin1(RecordingProject::captureFile)));
    if (!capture.copy(dropCopy))
        throw TourError(capture.errorString());
    EditorAutomation::Request r8 = request();
    r8.dropFile = QUrl::fromLocalFile(dropCopy);
    send(r8);
    // The dialog opens once the dropped file has been read, which a busy machine makes slow (400 checks 0.05 s apart);
    // shown later, it would miss its picture and stay over the next ones, the sheets being closed before it came.
    TourWaits::poll(
        [editor] {
            const auto* dialog = editor->findChild<DropChoiceDialog*>();
            return dialog && dialog->isVisible();
        },
        400, 0.05);
    m_wait(2.0);
    m_camera.shoot(all(), QStringLiteral("window-drop-dialog"));
    EditorAutomation::Request r9 = request();
    r9.closeSheets = true;
    send(r9);
    m_wait(1.0);

    // Delete the recording and undo it, over one clip of the whole recording (one step of its own, so that the
    // undo takes back exactly the deletion).
    document->changeEdits(QStringLiteral("Keep the Whole Recording"), [&staged](EditState& edits) {
        ClipSegment clip;
        clip.end = staged.metadata.duration > 0 ? staged.metadata.duration : 0;
        edits.cuts.segments = { clip };
    });
    m_wait(1.0);
    EditorAutomation::Request r10 = request();
    r10.askDeleteRecording = true;
    send(r10);
    m_wait(1.5);
    m_camera.shoot(all(), QStringLiteral("window-delete-confirm"));
    // The preview gives way to the empty project's placeholder once it has taken in the project without clips, which
    // a busy machine makes slow: the picture waits for the placeholder to be drawn (400 checks 0.05 s apart), then
    // for the window to settle.
    QWidget* placeholder = editor->view()->stage()->emptyProjectView();
    const PaintWatch placeholderPaints(placeholder);
    EditorAutomation::Request r11 = request();
    r11.confirmDelete = true;
    send(r11);
    TourWaits::poll([&] { return placeholder->isVisible() && placeholderPaints.painted(); }, 400, 0.05);
    m_wait(0.5);
    m_camera.shoot(all(), QStringLiteral("window-empty"));
    if (!document->project().edits.cuts.segments.empty())
        throw TourError(QStringLiteral("deleting the recording left clips"));
    EditorAutomation::Request r12 = request();
    r12.undo = true;
    send(r12);
    m_wait(1.5);
    if (!document->project().edits.cuts.hasRecording())
        throw TourError(QStringLiteral("Ctrl+Z did not bring the recording back"));
    m_log.note(QStringLiteral("  ✓ delete recording → empty project → undo brings it back"));

    // The floating windows, one after the other.
    stage.showCaptureBar(std::nullopt, false);
    m_wait(1.5);
    // The bar takes its width from the screen: on a narrow one (the offscreen platform's is 800 points wide) its
    // chips cut their titles short, and the component picture, drawn as wide as the widest screen gives it, stays.
    const QList<QWidget*> bar = TourCamera::appWindows(1000);
    if (const QStringList cut = cutChipTitles(bar); cut.isEmpty())
        m_camera.shoot(bar, QStringLiteral("recorder-bar"));
    else
        m_log.note(QStringLiteral("  – recorder-bar.png kept: the capture bar on this screen cuts ")
            + cut.join(QStringLiteral(", ")));
    stage.hideCaptureBar();
    stage.presentQuickExport(staged);
    m_wait(3.0);
    m_camera.shoot(TourCamera::appWindows(std::nullopt, editor), QStringLiteral("quick-export"));
    stage.dismissQuickExport();
    AutosaveRecord record;
    record.projectPath = staged.url;
    record.name = BundleFiles::stem(staged.url);
    record.savedAt = QDateTime::currentDateTimeUtc().addSecs(-240);
    record.render = staged.render;
    record.edits = staged.edits;
    stage.showRecoveryBanner(record);
    m_wait(1.0);
    m_camera.shoot(TourCamera::appWindows(std::nullopt, editor), QStringLiteral("recovery-banner"));
    stage.closeRecoveryBanner();
    m_windows.showSettings();
    m_wait(1.0);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == QStringLiteral("Tavrin Settings")) {
            m_camera.shoot({ window }, QStringLiteral("settings"));
            window->close();
            break;
        }
    }
}

} // namespace tavrin
