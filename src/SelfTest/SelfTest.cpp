#include "SelfTest/SelfTest.h"

#include "SelfTest/SelfTestChecks.h"
#include "SelfTest/SelfTestFixture.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Render/Compositor.h"
#include "Support/ApplicationThread.h"
#include "Support/Log.h"
#include "Support/NumberText.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <mutex>

namespace tavrin::SelfTest {

TestFailure::TestFailure(QString message, QString detail)
    : Error(std::move(message), std::move(detail))
{
}

namespace {

struct Report {
    std::mutex mutex;
    bool closed = false;
};

Report& report()
{
    static Report instance;
    return instance;
}

void write(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

void printLine(const QString& line)
{
    const std::lock_guard lock(report().mutex);
    if (!report().closed)
        write(line);
}

void closeReport(const QString& line)
{
    const std::lock_guard lock(report().mutex);
    if (!report().closed)
        write(line);
    report().closed = true;
}

void pass(const QString& summary)
{
    printLine(QStringLiteral("  ✓ ") + summary);
}

void skip(const QString& name, const QString& reason)
{
    printLine(QStringLiteral("  – ") + name + QStringLiteral(" check skipped (") + reason + QLatin1Char(')'));
}

void fail(const QString& message)
{
    throw TestFailure(message);
}

QString number(double value)
{
    return NumberText::shortest(value);
}

void removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    bool copied = true;
    const QFileInfoList entries
        = QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (!(entry.isDir() ? copyFolder(entry.filePath(), target) : QFile::copy(entry.filePath(), target)))
            copied = false;
    }
    return copied;
}

QString artefactFolder()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        desktop = QDir::home().filePath(QStringLiteral("Desktop"));
    return QDir(desktop).filePath(QLatin1String(artefactFolderName));
}

namespace {

// The files a passing run leaves in the artefact folder; the still, the movies and the canvas come from the
// checks that write them into the workspace.
const char* const artefactFiles[] = { "frame.png", "out.mp4", "out.gif", "canvas.png" };
const char* const artefactBundle = "Synthetic.tavrin";

// The workspace of the run in progress, for removeRunningWorkspace(); empty while there is none.
struct RunningWorkspace {
    std::mutex mutex;
    QString path;
};

RunningWorkspace& runningWorkspace()
{
    static RunningWorkspace instance;
    return instance;
}

// Removes a workspace; a file the run writes meanwhile can make one pass fail, so it tries a few times.
void removeWorkspace(const QString& path)
{
    for (int attempt = 0; attempt < 5 && QFileInfo::exists(path); ++attempt)
        QDir(path).removeRecursively();
}

// The scratch folder of one run, removed with everything in it on every way out. It is always a new folder
// of a fresh name, so all it holds was made by the run.
class Workspace {
public:
    Workspace()
    {
        const QString temporary = QDir::tempPath();
        const QString name
            = QLatin1String(workspacePrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_path = QDir(temporary).filePath(name);
        if (!QDir().mkpath(temporary)
            || !QDir(temporary).mkdir(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            throw FileError(QStringLiteral("Could not create the self-test workspace in %1.").arg(temporary), m_path);
        const std::lock_guard lock(runningWorkspace().mutex);
        runningWorkspace().path = m_path;
    }
    ~Workspace()
    {
        const std::lock_guard lock(runningWorkspace().mutex);
        runningWorkspace().path.clear();
        removeWorkspace(m_path);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const QString& path() const { return m_path; }
    QString file(const char* name) const { return QDir(m_path).filePath(QLatin1String(name)); }

private:
    QString m_path;
};

// What the steps of one run share.
struct Run {
    const Workspace& workspace;
    RecordingProject project; // the fixture; each check gets its own copy
    std::shared_ptr<Compositor> compositor; // made once, after the zoom planner check
};

// One step of the run in its order: a check (named, so that TAVRIN_SELFTEST_FAIL can stop the run there) or a step
// of the runner itself (no name).
struct Step {
    const char* name;
    std::function<void(Run&)> body;
};

// The screenshot-mode checks, run near the end of a full run and alone with --screenshots-only.
const Step screenshotsCheck { "screenshots",
    // On the application's thread, where the screenshot mode's models live; the suite's thread waits.
    [](Run& r) { runOnApplicationThread([&] { checkScreenshots(r.compositor, r.workspace.path()); }); } };
// The run's one compositor on a GPU device of its own; without a usable device the run ends here with the
// device's message.
const Step makeCompositor { nullptr,
    [](Run& r) { r.compositor = std::make_shared<Compositor>(std::make_shared<GpuDevice>()); } };

// The checks in the order of a full run, each step's body calling its check with what it takes from the run.
const std::vector<Step>& fullRun()
{
    static const std::vector<Step> steps {
        { "zoom planner", [](Run& r) { checkZoomPlanner(r.project); } },
        makeCompositor,
        { "still frame", [](Run& r) { checkStillFrame(r.project, r.compositor, r.workspace.file("frame.png")); } },
        { "cut list", [](Run&) { checkCutMath(); } },
        { "legacy project", [](Run&) { checkLegacyProjectDecoding(); } },
        { "video import", [](Run& r) { checkVideoImport(r.workspace.path()); } },
        { "added clips", [](Run& r) { checkAddedClips(r.project, r.compositor, r.workspace.path()); } },
        { "editor audio", [](Run& r) { checkEditorAudio(r.project, r.workspace.path()); } },
        { "subtitle sources", [](Run& r) { checkSubtitleSources(r.project); } },
        { "annotation placement", [](Run&) { checkAnnotationPlacement(); } },
        { "captions", [](Run& r) { checkCaptions(r.project, r.compositor); } },
        { "shapes", [](Run& r) { checkShapes(r.project, r.compositor); } },
        { "title bar", [](Run& r) { checkTitleBar(r.project, r.compositor); } },
        { "subtitle builder", [](Run&) { checkSubtitleBuilder(); } },
        { "subtitle style and aspect", [](Run& r) { checkSubtitleStyleAndAspect(r.project, r.compositor); } },
        { "transcription", [](Run& r) { checkTranscription(r.workspace.path()); } },
        { "content anchoring", [](Run& r) { checkContentAnchoring(r.project, r.compositor); } },
        { "image annotation", [](Run& r) { checkImageAnnotation(r.project, r.compositor); } },
        { "cut export", [](Run& r) { checkCutExport(r.project, r.compositor, r.workspace.path()); } },
        { "cut audio export", [](Run& r) { checkCutAudioExport(r.project, r.compositor, r.workspace.path()); } },
        { "clip speed", [](Run&) { checkClipSpeedMath(); } },
        { "manifest save", [](Run& r) { checkManifestSave(r.project); } },
        { "removed zooms", [](Run& r) { checkRemovedZooms(r.project); } },
        { "animated GIF", [](Run& r) { checkAnimatedGIF(r.project, r.compositor); } },
        { "KLIPY decoding", [](Run&) { checkKlipyDecoding(); } },
        { "branding", [](Run& r) { checkBranding(r.project, r.compositor, r.workspace.path()); } },
        { "clip speed export", [](Run& r) { checkClipSpeedExport(r.project, r.compositor, r.workspace.path()); } },
        { "camera bubble", [](Run& r) { checkCameraPiP(r.project, r.compositor); } },
        { "scene updates", [](Run& r) { checkSceneUpdates(r.project, r.compositor); } },
        { "aspect presets", [](Run& r) { checkAspectPresets(r.project, r.compositor); } },
        screenshotsCheck,
        // The exports run with the default zoom style (the fixture's own; set so that they never depend on it).
        { nullptr, [](Run& r) { r.project.render.zoom.style = ZoomStyle::standard; } },
        { "video export", [](Run& r) { checkVideoExport(r.project, r.compositor, r.workspace.file("out.mp4")); } },
        { "GIF export", [](Run& r) { checkGIFExport(r.project, r.compositor, r.workspace.file("out.gif")); } },
    };
    return steps;
}

void runSteps(const std::vector<Step>& steps, Run& run)
{
    const QString injected = qEnvironmentVariable("TAVRIN_SELFTEST_FAIL");
    for (const Step& step : steps) {
        if (step.name && injected == QLatin1String(step.name))
            fail(QStringLiteral("injected failure at the %1 check (TAVRIN_SELFTEST_FAIL)").arg(injected));
        step.body(run);
    }
}

bool writeMarker(const QString& folder)
{
    QSaveFile file(QDir(folder).filePath(QLatin1String(artefactMarker)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("This folder holds the artefacts of the last passing `tavrin --selftest` run.\n"
               "The next passing run replaces what it wrote here.\n");
    return file.commit();
}

[[noreturn]] void artefactsNotSaved(const QString& reason)
{
    fail(QStringLiteral("the artefacts could not be saved: ") + reason);
}

} // namespace

void saveArtefacts(const QString& workspace, const QString& bundle, const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || info.exists()) {
        const QFileInfo marker(QDir(folder).filePath(QLatin1String(artefactMarker)));
        const bool ours = !info.isSymLink() && info.isDir() && marker.isFile() && !marker.isSymLink();
        if (!ours) {
            printLine(QString());
            printLine(QStringLiteral("artefacts: not copied; %1 was not made by the self-test, so it is left as it is")
                          .arg(folder));
            return;
        }
        for (const char* name : artefactFiles)
            removeEntry(QDir(folder).filePath(QLatin1String(name)));
        removeEntry(QDir(folder).filePath(QLatin1String(artefactBundle)));
    } else if (!QDir().mkpath(folder)) {
        artefactsNotSaved(QStringLiteral("could not create %1").arg(folder));
    }
    if (!writeMarker(folder))
        artefactsNotSaved(QStringLiteral("could not write into %1").arg(folder));
    // Every check of a passing run wrote its artefact: each must be copied.
    for (const char* name : artefactFiles) {
        const QString source = QDir(workspace).filePath(QLatin1String(name));
        if (!QFile::copy(source, QDir(folder).filePath(QLatin1String(name))))
            artefactsNotSaved(QStringLiteral("could not copy %1 into %2").arg(QLatin1String(name), folder));
    }
    if (!copyFolder(bundle, QDir(folder).filePath(QLatin1String(artefactBundle))))
        artefactsNotSaved(
            QStringLiteral("could not copy %1 into %2").arg(QLatin1String(artefactBundle), folder));
    printLine(QString());
    printLine(QStringLiteral("artefacts: ") + folder);
}

void removeRunningWorkspace()
{
    const std::lock_guard lock(runningWorkspace().mutex);
    const QString path = runningWorkspace().path;
    if (path.isEmpty())
        return;
    // Files the run opens by name from now on fail instead of making the folder anew; what it has open goes
    // with the renamed folder.
    const QString doomed = path + QStringLiteral(".interrupted");
    if (QDir().rename(path, doomed))
        removeWorkspace(doomed);
    removeWorkspace(path);
}

namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        if (!e.detail().isEmpty())
            qCWarning(log::app).noquote() << "self-test failure:" << e.message() << "-" << e.detail();
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

void runSuite(const QStringList& arguments)
{
    const Workspace workspace;
    printLine(QStringLiteral("workspace: ") + workspace.path());

    Run run { workspace, {}, {} };
    if (arguments.contains(QStringLiteral("--screenshots-only"))) {
        runSteps({ makeCompositor, screenshotsCheck }, run);
        return;
    }

    pass(QStringLiteral("synthesising capture.mov"));
    run.project = makeFixture(workspace.path());
    RecordingProject::load(run.project.url); // only that it loads matters
    pass(QStringLiteral("project bundle round-trips"));

    runSteps(fullRun(), run);
    saveArtefacts(workspace.path(), run.project.url, artefactFolder());
}

bool runReported(const QStringList& arguments)
{
    try {
        runSuite(arguments);
    } catch (...) {
        const QString message = describe(std::current_exception());
        printLine(QString());
        printLine(QStringLiteral("❌ ") + message);
        return false;
    }
    printLine(QString());
    printLine(QStringLiteral("✅ all self-tests passed"));
    return true;
}

} // namespace tavrin::SelfTest
