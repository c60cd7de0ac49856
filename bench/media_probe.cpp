// How long probing a movie takes when its headers suffice (an ordinary movie) and when every packet must be
// read (a fragmented movie such as capture.mov), for a 20-second 640x360 movie with one PCM track.
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString movie(bool fragmented)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(fragmented ? QStringLiteral("fragmented.mov") : QStringLiteral("plain.mov"));
    if (!QFile::exists(path)) {
        tavrin::SyntheticMovie writer;
        writer.size = QSize(640, 360);
        writer.frameCount = 600;
        writer.paintFrame = [size = writer.size](int index) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(index % 360, 200, 200));
            return image;
        };
        writer.tones = { { 440, 0.5, tavrin::SyntheticMovie::AudioCodec::PcmFloat } };
        writer.fragmented = fragmented;
        writer.write(path);
    }
    return path;
}

void probe(benchmark::State& state, bool fragmented)
{
    const QString path = movie(fragmented);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrin::MediaProbe::of(path).duration);
}

void BM_ProbePlainMovie(benchmark::State& state)
{
    probe(state, false);
}
void BM_ProbeFragmentedMovie(benchmark::State& state)
{
    probe(state, true);
}

} // namespace

BENCHMARK(BM_ProbePlainMovie)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeFragmentedMovie)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
