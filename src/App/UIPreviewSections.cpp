/*
 * Lists the sections of the UI dump in the order they are drawn and holds the bodies of the first
 * ones, up to the quick-export widget. all() returns named closures that share one application
 * model, one quick-export model and one editor state through shared pointers, so these live as
 * long as the closures do. A section body typically builds its view, waits for what is rendered in
 * the background, then passes the view, a path and a host to the Writer. The editor and live-check
 * sections are handed on to their own namespaces. Failed checks and waits that run out end in
 * SelfTest::fail.
 */
#include "App/UIPreviewSections.h"

#include "App/ShortcutCheck.h"
#include "App/UIPreviewEditorSections.h"
#include "App/UIPreviewLiveChecks.h"
#include "CaptureBar/BarPlacement.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarModel.h"
#include "CaptureBar/CaptureBarView.h"
#include "CaptureBar/CaptureTabs.h"
#include "CaptureBar/StoredTabGuard.h"
#include "ExportDialog/QuickExportModel.h"
#include "ExportDialog/QuickExportWidget.h"
#include "Library/RecentCard.h"
#include "Library/RecentLibrary.h"
#include "MenuPanel/MenuBarPanel.h"
#include "Overlays/SelectionOverlay.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Project/Autosave.h"
#include "Project/RecordingThumbnails.h"
#include "SelfTest/SelfTest.h"
#include "Settings/PermissionAccess.h"
#include "Settings/PermissionChecklist.h"
#include "Settings/ShortcutSettingsView.h"
#include "Shell/AppModel.h"
#include "Shell/AppPaths.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"

#include <QDir>
#include <QGraphicsEffect>
#include <QImageWriter>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace tavrin::UIPreviewSections {

namespace {

// What the sections draw over: the application's state over the shared preferences, made on first use (after the
// dump has moved the stores), and the quick-export model, which stays until the dump ends.
struct Shared {
    std::unique_ptr<AppModel> app;
    std::unique_ptr<QuickExportModel> quickExport;

    // Called from inside the section closures, not while all() builds the list; an earlier call
    // would open the preferences before the stores have moved. Later calls return the same model,
    // so the capture bar and the menu-bar panel draw over one state.
    AppModel& model()
    {
        if (!app) {
            Preferences& preferences = Preferences::shared();
            app = std::make_unique<AppModel>(
                preferences, preferences.fileName(), Autosave::directoryIn(AppPaths::support()), nullptr);
        }
        return *app;
    }
};

// The screen access the capture bar would have: the process's own.
ScreenAccess processScreenAccess()
{
    // The first value is read once, here; the reason is a callable, so it is looked up afresh
    // whenever it is asked for.
    return { PermissionChecklist::screenRecordingAtLaunch(), [] { return screenCaptureAccess().reason; } };
}

// Waits up to 200 x 0.05 s until shown() holds: every recent card of a picture shows its poster, which the
// thread pool makes ("recent posters never rendered" without them).
void waitForPosters(const std::function<bool()>& shown)
{
    if (!UIPreviewDump::waitFor(shown, 200, 0.05))
        SelfTest::fail(QStringLiteral("recent posters never rendered"));
}

void shortcutSettings(Preferences& preferences, const UIPreviewDump::Context& run, const Writer& write)
{
    PreviewHost host;
    host.size = QSize(740, 520);
    write(new ShortcutSettingsView(preferences, GlobalHotKeys::shared()),
        QDir(run.output).filePath(QStringLiteral("settings-shortcuts.png")), host);
    // The desktop folder given to the check lies inside the run's scratch folder, so the check
    // works on that and not on the desktop's own settings.
    shortcutCheck(ShortcutCoder::json(), QDir(run.scratch).filePath(QStringLiteral("Desktop settings")));
}

void areaPicker(const QString& output)
{
    // The adjusting logic is checked before the picture is drawn, so a failure there leaves no new
    // picture behind.
    const QStringList failures = SelectionOverlay::checkRegionAdjusting();
    if (!failures.isEmpty())
        SelfTest::fail(QStringLiteral("area picker: ") + failures.join(QStringLiteral("; ")));
    SelfTest::pass(QStringLiteral(
        "area picker: draw, resize by corner and edge, move, clamp, stray click, redraw, instant screenshot"));
    areaPickerPicture(output);
}

void permissionChecklist(Preferences& preferences, const QString& output, const Writer& write)
{
    write(new PermissionChecklist(PermissionAccess::system(preferences.fileName()), preferences.fileName(), [] { }),
        QDir(output).filePath(QStringLiteral("permission-checklist.png")), {});
}

} // namespace

void captureBar(AppModel& app, Preferences& preferences, const QString& output, const Writer& write)
{
    const QString settingsFile = preferences.fileName();
    // Covers the whole loop, which stores a different tab on each pass. Declared before the
    // controller, it is destroyed after it.
    const StoredTabGuard putBack(settingsFile);

    CaptureBarController controller(app, preferences, {});
    // Indexed by the tab's integer value, so the order must match the CaptureTab values: value 0
    // gives "recorder-bar-recording.png". A new tab needs a name here, or the lookup reads past
    // the array.
    const char* const names[] = { "recording", "screenshot", "library" };
    for (const CaptureTab tab : CaptureTabs::all) {
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            CaptureTabs::store(settings, tab);
        }
        // The bar reads its tab from the settings file, as a bar that opens does.
        auto* model = new CaptureBarModel(app, preferences, processScreenAccess());
        auto* view = new CaptureBarView(*model, controller, BarPlacement::barWidth(BarPlacement::pictureScreenWidth));
        // The view needs the model at construction, so the model is made first and parented
        // afterwards; from then on it is deleted with the view.
        model->setParent(view);
        view->setFixedSize(view->preferredSize());
        // The checklist has risen in (no animation for a new bar), so its rise effect draws it unchanged; QWidget's
        // render() would draw a child with an effect offset twice from its place, so the effect is left out.
        if (PermissionChecklist* checklist = view->checklist())
            checklist->graphicsEffect()->setEnabled(false);
        // The library tab's strip paints each recording's poster from the cache once it is made.
        waitForPosters([model] {
            // The cards are fetched again on each turn, as the list may change during the wait.
            // With no cards all_of is true, so a bar without recents does not hold up the dump.
            const QList<RecentStripCard>& cards = model->recents();
            return std::all_of(cards.begin(), cards.end(), [](const RecentStripCard& card) {
                // A canvas card counts as ready at once; only a recording's card waits for its
                // poster in the cache.
                return card.canvas || RecordingThumbnails::shared().cached(card.bundle);
            });
        });
        PreviewHost host;
        host.background = PreviewHost::Background::backdrop;
        write(view,
            QDir(output).filePath(QStringLiteral("recorder-bar-%1.png").arg(QLatin1String(names[int(tab)]))),
            host);
    }
}

void menuBarPanel(AppModel& app, Preferences& preferences, const QString& output, const Writer& write)
{
    RecentLibrary::Hooks hooks;
    // An empty list keeps canvases out of the panel's recent items.
    hooks.canvases = [] { return QList<RecentItem>(); };
    RecentLibrary library(app, preferences, preferences.fileName(), hooks);
    auto* panel = new MenuBarPanel(app, preferences, library, preferences.fileName(), {});
    panel->appear();
    waitForPosters([panel] {
        // The cards are searched for on each turn rather than once, so that cards added or
        // replaced during the wait are looked at too.
        const QList<RecentCard*> cards = panel->findChildren<RecentCard*>();
        return std::all_of(
            cards.begin(), cards.end(), [](const RecentCard* card) { return !card->poster().isNull(); });
    });
    PreviewHost host;
    host.padding = 20;
    host.background = PreviewHost::Background::backdrop;
    write(panel, QDir(output).filePath(QStringLiteral("menu-bar-panel.png")), host);
}

void quickExportWidget(QuickExportModel& model, const QString& output, const Writer& write)
{
    // One wait of at most 4 s serves all three pictures, since their widgets share this model and
    // its poster.
    if (!UIPreviewDump::waitFor([&] { return !model.posterImage().isNull(); }, 80, 0.05))
        SelfTest::fail(QStringLiteral("widget poster never rendered"));
    struct State {
        const char* file;
        bool hovering;
        bool introducing;
    };
    // At most one flag is set per picture, so hovering and the introduction are never drawn
    // together.
    const State states[] = {
        { "quick-export-resting.png", false, false },
        { "quick-export-first-time.png", false, true },
        { "quick-export-hover.png", true, false },
    };
    for (const State& state : states) {
        auto* widget = new QuickExportWidget(model, state.introducing, true, {});
        if (state.hovering) {
            // Set by hand, as no pointer is over the widget. The wait that follows ends after 0.8
            // s at most, and running out is not a failure: the picture is then drawn with the
            // controls as far as they have faded in.
            widget->setHovering(true);
            // The controls fade in; the picture shows them once they are there.
            UIPreviewDump::waitFor([&] { return widget->controlsOpacity() >= 1; }, 40, 0.02);
        }
        write(widget, QDir(output).filePath(QLatin1String(state.file)), {});
    }
}

void shortcutCheck(const ShortcutCoder& coder, const QString& desktopFolder)
{
    // The check returns its misses as a list, so one message names them all instead of stopping at
    // the first.
    const QStringList failures = checkShortcuts(coder, desktopFolder);
    if (!failures.isEmpty())
        SelfTest::fail(QStringLiteral("shortcuts: ") + failures.join(QStringLiteral("; ")));
    SelfTest::pass(QStringLiteral("shortcuts: defaults, override, off, reset, round-trip, desktop screenshot keys"));
}

void areaPickerPicture(const QString& output)
{
    const QString name = QStringLiteral("area-picker.png");
    // The chosen region spans x 300 to 940 and y 260 to 660, wholly inside the 1280 by 800 area,
    // so its edges all show.
    const QImage preview = SelectionOverlay::regionPreview(QSize(1280, 800), QRectF(300, 260, 640, 400));
    if (preview.isNull())
        SelfTest::fail(QStringLiteral("could not render ") + name);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a write that fails
    // halfway leaves no broken picture. The chain stops at the first step that fails, and commit()
    // comes last.
    QSaveFile file(QDir(output).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || !QImageWriter(&file, "png").write(preview) || !file.commit())
        SelfTest::fail(QStringLiteral("could not write ") + name);
}

std::vector<UIPreviewDump::Section> all()
{
    // The closures capture this pointer by copy, so the state outlives this function. Nothing in
    // it is built yet.
    const auto shared = std::make_shared<Shared>();
    const auto editor = UIPreviewEditorSections::makeState();
    const Writer write = [](QWidget* view, const QString& path, const PreviewHost& host) {
        return writePreview(view, path, host);
    };
    using Context = UIPreviewDump::Context;
    // The sections depend on this order: the editor ones pass their state from one to the next,
    // and the live checks come last.
    return {
        { QStringLiteral("capture bar"),
            [=](Context& run) { captureBar(shared->model(), Preferences::shared(), run.output, write); } },
        { QStringLiteral("menu-bar panel"),
            [=](Context& run) { menuBarPanel(shared->model(), Preferences::shared(), run.output, write); } },
        { QStringLiteral("shortcut settings"),
            [=](Context& run) { shortcutSettings(Preferences::shared(), run, write); } },
        { QStringLiteral("area picker"), [](Context& run) { areaPicker(run.output); } },
        { QStringLiteral("permission checklist"),
            [=](Context& run) { permissionChecklist(Preferences::shared(), run.output, write); } },
        { QStringLiteral("quick-export widget"),
            [=](Context& run) {
                // Made here because the fixture and the compositor come with the run's context. It
                // is stored in the shared state, not in a local, so it outlasts this section.
                shared->quickExport
                    = std::make_unique<QuickExportModel>(run.fixture, run.compositor, Preferences::shared());
                quickExportWidget(*shared->quickExport, run.output, write);
            } },
        { QStringLiteral("timeline, tool strip and inspector"),
            [=](Context& run) { UIPreviewEditorSections::timelineToolStripAndInspector(*editor, run); } },
        { QStringLiteral("library sidebars"),
            [=](Context& run) { UIPreviewEditorSections::librarySidebars(*editor, run); } },
        { QStringLiteral("timeline states, narration bar and look panels"),
            [=](Context& run) { UIPreviewEditorSections::timelineStatesAndLookPanels(*editor, run); } },
        { QStringLiteral("rendered frames, captions, subtitles and annotations"),
            [=](Context& run) { UIPreviewEditorSections::renderedFramesAndAnnotations(*editor, run); } },
        { QStringLiteral("settings pictures and live checks"),
            [=](Context& run) { UIPreviewLiveChecks::run(run, write); } },
    };
}

} // namespace tavrin::UIPreviewSections
