/*
 * Keeps pointer data on disk as it arrives, one JSON record a line, and reads it back. append()
 * builds its lines in one buffer, writes them with one call and waits for the disk; it remembers a
 * partial write for the next call. read() offers each line to the record readers in turn and
 * counts what none of them takes, so one bad line does not cost the others.
 */
#include "Project/CursorJournal.h"

#include "Support/Error.h"
#include "Support/InputFile.h"
#include "Support/JsonTextWriter.h"

#include <QFileInfo>

#include <unistd.h>

namespace tavrin {

namespace {

constexpr const char* firstFrameKey = "firstFrame";

std::optional<double> readFirstFrame(QByteArrayView line)
{
    try {
        const JsonReader record = JsonReader::parse(line.toByteArray());
        if (record.isObject() && record.object().size() == 1)
            return record.get<double>(firstFrameKey);
    } catch (const Error&) {
    }
    return std::nullopt;
}

} // namespace

CursorJournal::CursorJournal(const QString& path)
    : m_file(path)
{
    // Unbuffered, so that write() hands the bytes to the system and the fdatasync() in append()
    // covers them, rather than leaving some in QFile's own buffer.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw FileError(
            QStringLiteral("Could not save \u201c%1\u201d.").arg(QFileInfo(path).fileName()), m_file.errorString());
}

void CursorJournal::append(const CursorTimeline& recorded, std::optional<double> firstFrame)
{
    JsonTextWriter out(qsizetype(recorded.events.size()) * 64 + qsizetype(recorded.originSamples.size()) * 96 + 64);
    // After a failed write the file may end in part of a line; the next records start on a line of their own.
    if (m_endsTorn)
        out.raw("\n");
    if (firstFrame) {
        out.raw("{\"");
        out.raw(firstFrameKey);
        out.raw("\":");
        // Throwing here or in writeRecord() leaves the file untouched, as the records are still
        // only in the buffer.
        if (!out.number(*firstFrame))
            throw JsonError(QStringLiteral("Expected a finite number at %1.").arg(QLatin1String(firstFrameKey)),
                QLatin1String(firstFrameKey));
        out.raw("}\n");
    }
    for (const CaptureOriginSample& sample : recorded.originSamples) {
        // The counter runs on through both lists and from call to call, so the index in an error
        // is not a place in `recorded`.
        CursorTimeline::writeRecord(out, sample, m_written++);
        out.raw("\n");
    }
    for (const CursorEvent& event : recorded.events) {
        CursorTimeline::writeRecord(out, event, m_written++);
        out.raw("\n");
    }
    const QByteArray bytes = out.take();
    // A lone newline means a torn end and no new records. m_endsTorn stays set, so the newline
    // goes out with the next records.
    if (bytes.isEmpty() || bytes == "\n")
        return;
    // A write that failed outright counts as torn too; the extra newline then only makes an empty
    // line, which read() skips.
    m_endsTorn = m_file.write(bytes) != bytes.size();
    if (m_endsTorn || ::fdatasync(m_file.handle()) != 0) {
        const QString reason = m_file.errorString();
        throw FileError(
            QStringLiteral("Could not save \u201c%1\u201d.").arg(QFileInfo(m_file.fileName()).fileName()), reason);
    }
}

CursorJournal::Contents CursorJournal::read(const QString& path)
{
    // The journal of a long recording is as large as its cursor.json, far past the limit for manifests.
    const QByteArray bytes = InputFile::read(path, InputFile::kEventLogBytes);
    Contents contents;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line(bytes.constData() + start, end - start);
        start = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        CursorEvent event;
        CaptureOriginSample sample;
        // The kinds are told apart by their required keys. Of several first-frame lines, the first
        // one counts.
        if (CursorTimeline::readRecord(line, event))
            contents.recorded.events.push_back(event);
        else if (CursorTimeline::readRecord(line, sample))
            contents.recorded.originSamples.push_back(sample);
        else if (const std::optional<double> time = readFirstFrame(line))
            contents.firstFrame = contents.firstFrame.value_or(*time);
        else
            ++contents.damagedLines;
    }
    return contents;
}

} // namespace tavrin
