// Opening the editor on a one-minute 1920x1080 recording at 60 fps (a fragmented capture.mov with a key frame
// a second and system audio, as a recording is written), on the offscreen platform and llvmpipe:
//   BM_EditorPrepare   from the editor's model made for the document to the preview's first frame decoded (the
//                      compositions, the scene and the controller built); the window and its drawing are not
//                      in it: bench/editor_open.sh times the whole program from its start to the first drawn
//                      frame. Counters prepared_*: that time per iteration.
// With --write-recording PATH the program writes that recording at PATH and exits (for bench/editor_open.sh).
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "BenchSupport/Recordings.h"
#include "Editor/EditorModel.h"
#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Render/RenderEngine.h"
#include "Shell/Preferences.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

RecordingProject writeMinute(const QString& url)
{
    SyntheticMovie movie;
    movie.size = QSize(1920, 1080);
    movie.frameRate = AVRational { 60, 1 };
    movie.frameCount = 3600;
    movie.keyFrameInterval = 60;
    movie.fragmented = true;
    movie.paintFrame = desktopFrame;
    movie.tones = { SyntheticMovie::Tone {} };
    RecordingProject project = syntheticRecording(url, movie);
    project.save();
    return project;
}

struct Minute {
    QTemporaryDir folder;
    RecordingProject project;
    std::unique_ptr<Preferences> preferences;

    Minute()
        : project(writeMinute(folder.filePath(QStringLiteral("Minute.tavrin"))))
        , preferences(std::make_unique<Preferences>(folder.filePath(QStringLiteral("Tavrin.conf"))))
    {
    }
};

std::unique_ptr<Minute> g_minute;

void BM_EditorPrepare(benchmark::State& state)
{
    Minute& minute = *g_minute;
    IterationSamples prepared;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<ProjectDocument>(RecordingProject::load(minute.project.url),
            DocumentServices { Autosave(Autosave::directoryIn(minute.folder.filePath(QStringLiteral("support")))),
                RecentProjects(minute.folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} });
        state.ResumeTiming();
        prepared.start();
        auto model = std::make_unique<EditorModel>(document.get(), RenderEngine::shared(), *minute.preferences);
        model->prepare();
        while (!model->loadError() && !(model->controller() && model->controller()->videoFrame()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        prepared.record();
        if (model->loadError()) {
            state.SkipWithError("the preview could not be prepared");
            break;
        }
        state.PauseTiming();
        model.reset();
        document.reset();
        state.ResumeTiming();
    }
    prepared.report(state, "prepared_");
}
BENCHMARK(BM_EditorPrepare)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-recording") == 0) {
        writeMinute(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    const int status = runRegisteredBenchmarks(argc, argv, [] { g_minute = std::make_unique<Minute>(); });
    g_minute.reset();
    return status;
}
