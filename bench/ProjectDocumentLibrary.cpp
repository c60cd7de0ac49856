// The open document and the recordings library on realistic sizes. Every timeline action goes through
// ProjectDocument::changeEdits, which copies the edit for its undo step and compares it with the saved one, so
// one change of an hour-long project with full captions should stay far below a frame's time. The autosave
// writes the same edit once a second while the user works. The library scan reads every bundle's manifest and
// walks its files off the main thread; a folder of a few hundred recordings should list in well under a
// second.

#include "Project/ProjectDocument.h"
#include "Project/RecordingLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace tavrin;

namespace {

// The autosave delay never fires here: only the work done on every change is measured.
class IdleTimer final : public OneShotTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};

RecordingProject hourLongProject(const QString& folder, const QString& name)
{
    RecordingProject project;
    project.url = RecordingProject::makeBundleURL(folder, QDateTime::currentDateTime(), name);
    project.metadata.createdAt = QDateTime::currentDateTimeUtc();
    project.metadata.duration = 3600;
    project.metadata.pixelSize = QSizeF(3840, 2160);
    project.metadata.pointSize = QSizeF(1920, 1080);
    project.metadata.scale = 2;
    project.metadata.frameRate = 60;
    project.edits = EditState::initial(3600);
    for (int i = 1; i < 60; ++i)
        project.edits.cuts.split(i * 59.7);
    for (int i = 0; i < 1200; ++i) {
        Annotation caption;
        caption.start = i * 2.9;
        caption.end = caption.start + 2.7;
        caption.isSubtitle = true;
        caption.text = QStringLiteral("Now open the settings and choose the folder\nwhere recordings go %1").arg(i);
        project.edits.annotations.push_back(caption);
    }
    project.save();
    return project;
}

struct Fixture {
    QTemporaryDir folder;
    RecordingProject project = hourLongProject(folder.path(), QStringLiteral("Hour"));
    DocumentServices services{Autosave(folder.filePath(QStringLiteral("Autosave"))),
                              RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))),
                              [] { return std::make_unique<IdleTimer>(); }};
};

Fixture& fixture()
{
    static Fixture value;
    return value;
}

double peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss);
}

void BM_ChangeEditsOfAnHourLongProject(benchmark::State& state)
{
    ProjectDocument document(fixture().project, fixture().services);
    const double before = peakKilobytes();
    int i = 0;
    for (auto _ : state) {
        document.changeEdits(QStringLiteral("Move Text"),
                             [&](EditState& edits) { edits.annotations[size_t(i % 1200)].start += 0.01; });
        ++i;
    }
    // Each undo step keeps one copy of the edit (texts are shared between copies).
    state.counters["undoSteps"] = document.undoStack()->count();
    state.counters["kBPerStep"] = (peakKilobytes() - before) / std::max(1, document.undoStack()->count());
}
BENCHMARK(BM_ChangeEditsOfAnHourLongProject)->Unit(benchmark::kMicrosecond);

void BM_AutosaveWriteOfAnHourLongProject(benchmark::State& state)
{
    const Fixture& f = fixture();
    const AutosaveRecord record{f.project.url, QStringLiteral("Hour"), QDateTime::currentDateTimeUtc(),
                                f.project.render, f.project.edits};
    for (auto _ : state)
        f.services.autosave.write(record);
}
BENCHMARK(BM_AutosaveWriteOfAnHourLongProject)->Unit(benchmark::kMillisecond);

void BM_ScanLibrary(benchmark::State& state)
{
    QTemporaryDir folder;
    for (int i = 0; i < state.range(0); ++i) {
        RecordingProject project;
        project.url = RecordingProject::makeBundleURL(folder.path(), QDateTime::currentDateTime(),
                                                      QStringLiteral("Recording %1").arg(i));
        project.metadata.createdAt = QDateTime::currentDateTimeUtc();
        project.metadata.duration = 30;
        project.edits = EditState::initial(30);
        project.save();
        QFile movie(project.path(RecordingProject::captureFile));
        movie.open(QIODevice::WriteOnly);
        movie.write(QByteArray(64 * 1024, 'm'));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordingLibrary::scan(folder.path(), {}));
    state.counters["bundles"] = double(state.range(0));
}
BENCHMARK(BM_ScanLibrary)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the document is a QObject with an undo stack
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
