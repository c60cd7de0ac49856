// Speech transcription of a minute of Festival narration (the voice the fixtures use): reports the real-time
// factor (seconds of work per second of audio; below 1 keeps up with the sound), the words heard and the growth of
// the peak resident memory. The narration is spoken once before any timing starts.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Speech/SpeechTranscription.h"
#include "SelfTest/SelfTestMedia.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

struct Narration {
    QTemporaryDir folder;
    QString path;
    double seconds = 0;
};

Narration& narration()
{
    static Narration instance;
    return instance;
}

// About sixty seconds of the kind of speech a screen recording holds.
const char* const kScript
    = "First, open the settings window and choose the export preset you want. Then press export and wait for the "
      "progress bar to finish. When the movie is ready, open the folder and check the file. If the sound is too "
      "quiet, go back to the editor and raise the microphone level. Now select the part of the recording you do not "
      "need, split it at the playhead and delete it. Add a caption at the start that says what the video shows. "
      "Turn on the automatic zoom so that the pointer stays large on small screens. Pick a background colour and "
      "round the corners of the recording. Record a short narration over the middle part and listen to it once. "
      "Finally, export the project again and send the movie to the team. That is all it takes to make a clear and "
      "short tutorial with your own voice. Before you share it, watch the whole movie once from the beginning. Look "
      "for places where the pointer moves too fast, where a window covers the part you talk about, or where you "
      "stop speaking for a long time. Trim those parts away, and the result will be easier to follow for everyone.";

void prepare()
{
    Narration& fixture = narration();
    fixture.path
        = SelfTest::speak(QString::fromLatin1(kScript), QDir(fixture.folder.path()).filePath("narration.aiff"));
    fixture.seconds = MediaProbe::of(fixture.path).duration;
    std::printf("narration: %.1f s of speech\n", fixture.seconds);
}

void BM_TranscribeNarration(benchmark::State& state)
{
    const Narration& fixture = narration();
    const long before = peakResidentKiB();
    double worked = 0;
    size_t words = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QFuture<std::vector<SpokenWord>> future
            = SpeechTranscription::transcribe(fixture.path, 0, QStringLiteral("en-US"));
        future.waitForFinished();
        words = future.result().size();
        worked += millisecondsSince(start) / 1000;
    }
    state.counters["audio_s"] = fixture.seconds;
    state.counters["realtime_factor"] = worked / double(state.iterations()) / std::max(fixture.seconds, 0.01);
    state.counters["words"] = double(words);
    state.counters["peak_rss_growth_KiB"] = double(peakResidentKiB() - before);
}
BENCHMARK(BM_TranscribeNarration)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, prepare);
}
