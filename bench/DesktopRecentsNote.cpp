// Noting a project in the desktop's recently used list, which every program of the session shares and which grows
// with years of use: a list of about 47 MB (80,000 entries of other programs, as they write them) gets one note of
// a new project and one of a project already listed. The note runs off the main thread, but it holds the list's
// worth of memory while it runs and the quit waits for it, so both its time and its memory peak (above what was
// resident before it) are reported; the memory should stay a small multiple of the file.

#include "BenchSupport/Measures.h"
#include "Project/DesktopRecents.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kEntries = 80'000;

// The list as other programs leave it: entries with a title, a type and one or two applications each.
QByteArray largeList(const QString& listed)
{
    QByteArray list = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
)";
    list.reserve(kEntries * 440);
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray href = i == kEntries / 2
            ? QUrl::fromLocalFile(listed).toEncoded()
            : "file:///home/ada/Documents/Letters%20" + n + "/letter-" + n + ".odt";
        list += "  <bookmark href=\"" + href
            + "\" added=\"2024-05-01T10:00:00.000000Z\" modified=\"2026-11-02T09:14:03.123456Z\" "
              "visited=\"2026-11-02T09:14:03.123456Z\">\n"
              "    <title>Letter "
            + n
            + "</title>\n"
              "    <info>\n"
              "      <metadata owner=\"http://freedesktop.org\">\n"
              "        <mime:mime-type type=\"application/vnd.oasis.opendocument.text\"/>\n"
              "        <bookmark:applications>\n"
              "          <bookmark:application name=\"Writer\" exec=\"&apos;writer %u&apos;\" "
              "modified=\"2026-11-02T09:14:03Z\" count=\""
            + QByteArray::number(i % 17 + 1)
            + "\"/>\n"
              "        </bookmark:applications>\n"
              "      </metadata>\n"
              "    </info>\n"
              "  </bookmark>\n";
    }
    return list + "</xbel>";
}

struct Fixture {
    QTemporaryDir folder;
    QString listed = folder.filePath(QStringLiteral("Listed.tavrin"));
    QByteArray bytes = largeList(listed);
};

Fixture& fixture()
{
    static Fixture value;
    return value;
}

// One note per iteration into a fresh copy of the large list; path names the project noted.
void noteInto(benchmark::State& state, const QString& path)
{
    Fixture& f = fixture();
    const QString list = f.folder.filePath(QStringLiteral("recently-used.xbel"));
    IterationSamples samples;
    long peakKiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile file(list);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(f.bytes) != f.bytes.size())
                state.SkipWithError("the list could not be written");
        }
        const long before = residentKiB();
        const bool reset = resetPeakResident();
        state.ResumeTiming();
        samples.start();
        if (!DesktopRecents(list).note(path))
            state.SkipWithError("the note was not made");
        samples.record();
        if (reset && before >= 0)
            peakKiB = std::max(peakKiB, peakResidentSinceResetKiB() - before);
    }
    samples.report(state);
    state.counters["list_MB"] = double(f.bytes.size()) / 1e6;
    state.counters["peak_above_start_MB"] = double(peakKiB) * 1024 / 1e6;
}

void BM_NoteANewProjectInALargeList(benchmark::State& state)
{
    noteInto(state, fixture().folder.filePath(QStringLiteral("New.tavrin")));
}
BENCHMARK(BM_NoteANewProjectInALargeList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NoteAListedProjectInALargeList(benchmark::State& state)
{
    noteInto(state, fixture().listed);
}
BENCHMARK(BM_NoteAListedProjectInALargeList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
