// The open document and the recordings library on realistic sizes. Every timeline action goes through
// ProjectDocument::changeEdits, which copies the edit for its undo step and compares it with the saved one, so
// one change of an hour-long project with full captions should stay far below a frame's time. The autosave
// writes the same edit once a second while the user works. The library scan reads every bundle's manifest and
// walks its files off the main thread; a folder of a few hundred recordings should list in well under a
// second.

#include "BenchSupport/BenchMain.h"
#include "BenchSupport/LongProjects.h"
#include "BenchSupport/Measures.h"
#include "Project/ProjectDocument.h"
#include "Project/RecordingLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::bench;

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

RecordingProject savedHourLongProject(const QString& folder)
{
    RecordingProject project = hourLongProject(folder, QStringLiteral("Hour"));
    project.save();
    return project;
}

struct Fixture {
    QTemporaryDir folder;
    RecordingProject project = savedHourLongProject(folder.path());
    DocumentServices services{Autosave(folder.filePath(QStringLiteral("Autosave"))),
                              RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))),
                              [] { return std::make_unique<IdleTimer>(); }};
};

Fixture& fixture()
{
    static Fixture value;
    return value;
}

void BM_ChangeEditsOfAnHourLongProject(benchmark::State& state)
{
    ProjectDocument document(fixture().project, fixture().services);
    const double before = double(peakResidentKiB());
    int i = 0;
    for (auto _ : state) {
        document.changeEdits(QStringLiteral("Move Text"),
                             [&](EditState& edits) { edits.annotations[size_t(i % 1200)].start += 0.01; });
        ++i;
    }
    // Each undo step keeps one copy of the edit (texts are shared between copies).
    state.counters["undoSteps"] = document.undoStack()->count();
    state.counters["kBPerStep"] = (double(peakResidentKiB()) - before) / std::max(1, document.undoStack()->count());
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
    return runRegisteredBenchmarks(argc, argv);
}
