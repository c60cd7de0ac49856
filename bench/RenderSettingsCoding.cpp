// Decoding and encoding the render settings: every project load, save, autosave and undo snapshot of the look
// goes through this coding, so it should stay far below a frame's time.

#include "Project/RenderSettings.h"

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

// A look with every optional part present: a custom gradient, a caption backdrop and a logo path.
RenderSettings busyLook()
{
    RenderSettings s;
    s.background = BackgroundStyle::Gradient{{QStringLiteral("mine"), QStringLiteral("Mine"),
                                              {{0.1, 0.2, 0.3, 1}, {0.5, 0.5, 0.5, 1}, {0.9, 0.8, 0.7, 1}}, 2.0}};
    s.aspect = AspectPreset::wide;
    s.camera.corner = CameraCorner::topTrailing;
    s.zoom.style = ZoomStyle::dramatic;
    s.branding.logoPath = QStringLiteral("/home/ana/.local/share/Tavrin/Branding/6C1E0B8A.png");
    s.branding.logo.enabled = true;
    s.branding.watermark.enabled = true;
    s.titleBar = TitleBarStyle::dark;
    return s;
}

// From the pretty-printed bytes of a file to the value: parse, then read every key.
void decodeFromBytes(benchmark::State& state)
{
    const QByteArray bytes = json::toBytes(busyLook().toJson());
    for (auto _ : state) {
        RenderSettings settings = json::decode<RenderSettings>(bytes);
        benchmark::DoNotOptimize(settings);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(decodeFromBytes);

// From the value to the pretty-printed bytes with sorted keys, as a file is written.
void encodeToBytes(benchmark::State& state)
{
    const RenderSettings settings = busyLook();
    for (auto _ : state) {
        QByteArray bytes = json::toBytes(settings.toJson());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(encodeToBytes);

// Decode and re-encode: what a load followed by a save costs for the look.
void decodeAndReencode(benchmark::State& state)
{
    const QByteArray bytes = json::toBytes(busyLook().toJson());
    for (auto _ : state) {
        QByteArray again = json::toBytes(json::decode<RenderSettings>(bytes).toJson());
        benchmark::DoNotOptimize(again);
    }
}
BENCHMARK(decodeAndReencode);

// Reading from an already parsed value (the settings inside a larger project document).
void readParsedValue(benchmark::State& state)
{
    const QJsonValue value = busyLook().toJson();
    for (auto _ : state) {
        RenderSettings settings = JsonReader(value, QStringLiteral("render")).as<RenderSettings>();
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(readParsedValue);

} // namespace

BENCHMARK_MAIN();
