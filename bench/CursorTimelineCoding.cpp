// Reading and writing cursor.json for one hour of pointer samples at 120 Hz (432,000 events): the direct
// reader and writer a load and a save use, and for comparison the strict coder's stages (bytes -> JSON
// document -> CursorTimeline, and back).

#include "BenchSupport/LongProjects.h"
#include "Project/CursorTimeline.h"
#include "Support/Json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int eventCount = kHourOfPointerEvents;

const CursorTimeline& timeline()
{
    static const CursorTimeline value = hourOfPointer();
    return value;
}

// The file as the program writes it.
const QByteArray& savedBytes()
{
    static const QByteArray bytes = timeline().toFileBytes();
    return bytes;
}

// The same timeline as the strict coder writes it: pretty-printed, about twice the size.
const QByteArray& indentedBytes()
{
    static const QByteArray bytes = json::toBytes(timeline().toJson());
    return bytes;
}

void report(benchmark::State& state, const QByteArray& bytes = indentedBytes())
{
    state.counters["MB"] = double(bytes.size()) / 1e6;
    state.SetItemsProcessed(state.iterations() * eventCount);
}

// Whole load as the program does it, of the file as the program writes it.
void BM_Load(benchmark::State& state)
{
    savedBytes();
    for (auto _ : state) {
        CursorTimeline decoded = CursorTimeline::fromFileBytes(savedBytes());
        benchmark::DoNotOptimize(decoded.events.data());
    }
    report(state, savedBytes());
}

// Whole load as the program does it, of the strict coder's pretty-printed text.
void BM_LoadIndented(benchmark::State& state)
{
    indentedBytes();
    for (auto _ : state) {
        CursorTimeline decoded = CursorTimeline::fromFileBytes(indentedBytes());
        benchmark::DoNotOptimize(decoded.events.data());
    }
    report(state);
}

// Whole save as the program does it.
void BM_Save(benchmark::State& state)
{
    savedBytes();
    for (auto _ : state) {
        QByteArray bytes = timeline().toFileBytes();
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state, savedBytes());
}

// The strict coder's whole load: parse the file and build the timeline.
void BM_LoadStrict(benchmark::State& state)
{
    indentedBytes();
    for (auto _ : state) {
        CursorTimeline decoded = json::decode<CursorTimeline>(indentedBytes());
        benchmark::DoNotOptimize(decoded.events.data());
    }
    report(state);
}

// The strict coder's whole save: build the JSON value and write it pretty-printed with sorted keys.
void BM_SaveStrict(benchmark::State& state)
{
    indentedBytes();
    for (auto _ : state) {
        QByteArray bytes = json::toBytes(timeline().toJson());
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state);
}

// The strict coder's stages on their own: QJsonDocument's parser, our decoding, our encoding, QJsonDocument's writer.
void BM_ParseDocument(benchmark::State& state)
{
    indentedBytes();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(indentedBytes());
        benchmark::DoNotOptimize(document);
    }
    report(state);
}

void BM_DecodeRecords(benchmark::State& state)
{
    const JsonReader reader(QJsonDocument::fromJson(indentedBytes()).object());
    for (auto _ : state) {
        CursorTimeline decoded = reader.as<CursorTimeline>();
        benchmark::DoNotOptimize(decoded.events.data());
    }
    report(state);
}

void BM_EncodeRecords(benchmark::State& state)
{
    indentedBytes();
    for (auto _ : state) {
        QJsonValue value = timeline().toJson();
        benchmark::DoNotOptimize(value);
    }
    report(state);
}

void BM_WriteDocument(benchmark::State& state)
{
    const QJsonDocument document(timeline().toJson().toObject());
    for (auto _ : state) {
        QByteArray bytes = document.toJson(QJsonDocument::Indented);
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state);
}

} // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStrict)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStrict)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
