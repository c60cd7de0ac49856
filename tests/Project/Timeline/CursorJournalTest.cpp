#include "Project/CursorJournal.h"
#include "Support/AtomicFile.h"
#include "TestSupport/FileSizeLimit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// A recording's records on the monotonic clock, with numbers that test the shortest round trip.
CursorTimeline recorded()
{
    CursorTimeline timeline;
    timeline.originSamples = { { 8123.41, QRectF(0, 0, 1920, 1080) }, { 8125.1, QRectF(-100.5, 20, 641, 481) } };
    timeline.events = {
        { 8123.4567, 412, 300, CursorEventKind::move },
        { 8123.5, 412.25, 300, CursorEventKind::leftDown },
        { 8123.6, 0.1, 1e-7, CursorEventKind::leftUp },
        { 8124.000000001, -3, 2500, CursorEventKind::scroll },
        { 8124.1, 5, 6, CursorEventKind::drag },
    };
    return timeline;
}

QByteArray fileBytes(const QString& path)
{
    return AtomicFile::read(path);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

// Records appended in several turns read back whole and in order, with the first frame's time, whichever
// turn wrote it; a journal opened again goes on at its end.
TEST(CursorJournal, AppendsRecordsThatReadBackInOrder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("cursor.journal");
    const CursorTimeline all = recorded();
    {
        CursorJournal journal(path);
        journal.append({ { all.events[0] }, { all.originSamples[0] } });
        journal.append({}, 8123.452);
        journal.append({ { all.events[1], all.events[2] }, {} });
        journal.append({});
    }
    {
        CursorJournal journal(path);
        journal.append({ { all.events[3], all.events[4] }, { all.originSamples[1] } });
    }
    const CursorJournal::Contents contents = CursorJournal::read(path);
    EXPECT_EQ(contents.recorded, all);
    EXPECT_EQ(contents.firstFrame, 8123.452);
    EXPECT_EQ(contents.damagedLines, 0);
    // One record a line, in the form of cursor.json's records.
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    EXPECT_EQ(lines.size(), 9); // 8 records and the empty rest after the last line break
    EXPECT_EQ(lines[0], R"({"rect":[[0,0],[1920,1080]],"t":8123.41})");
    EXPECT_EQ(lines[1], R"({"kind":"move","t":8123.4567,"x":412,"y":300})");
    EXPECT_EQ(lines[2], R"({"firstFrame":8123.452})");

    EXPECT_THROW(CursorJournal::read(folder.filePath("missing.journal")), FileError);
    EXPECT_THROW(CursorJournal(folder.filePath("no folder/cursor.journal")), FileError);
}

// The journal of a recording of a few hours is larger than a manifest may be, and still reads whole.
TEST(CursorJournal, AJournalOfSomeHoursReadsWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("cursor.journal");
    const QByteArray line = R"({"kind":"move","t":8123.4567,"x":412,"y":300})" "\n";
    const qsizetype count = 70 * 1024 * 1024 / line.size() + 1; // just over 70 MiB
    QByteArray bytes;
    bytes.reserve(count * line.size());
    for (qsizetype i = 0; i < count; ++i)
        bytes += line;
    writeBytes(path, bytes);
    const CursorJournal::Contents contents = CursorJournal::read(path);
    EXPECT_EQ(qsizetype(contents.recorded.events.size()), count);
    EXPECT_EQ(contents.damagedLines, 0);
}

// A write cut off (a crash, a power cut) tears at most the end of the file: only the damaged line is lost,
// whatever the damage, and a whole last record without its line break is kept.
TEST(CursorJournal, ATornEndLosesOnlyItsLine)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("cursor.journal");
    {
        CursorJournal journal(path);
        journal.append(recorded(), 8123.452);
    }
    const QByteArray whole = fileBytes(path);
    const qsizetype lastLine = whole.lastIndexOf('\n', whole.size() - 2) + 1;
    CursorTimeline withoutLast = recorded();
    withoutLast.events.edit().pop_back();

    struct Case {
        std::string name;
        QByteArray bytes;
        CursorTimeline expected;
        int damaged;
    };
    std::vector<Case> cases {
        { "whole", whole, recorded(), 0 },
        { "no final line break", whole.chopped(1), recorded(), 0 },
        { "zeros after the end (a power cut)", whole + QByteArray(512, '\0'), recorded(), 1 },
        { "a torn line, then records written later", whole.left(lastLine + 9) + "\n" + whole.mid(lastLine), recorded(),
            1 },
    };
    // Cut after every byte of the last line.
    for (qsizetype end = lastLine + 1; end < whole.size() - 1; ++end)
        cases.push_back({ "cut at byte " + std::to_string(end), whole.left(end), withoutLast, 1 });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        const CursorJournal::Contents contents = CursorJournal::read(path);
        EXPECT_EQ(contents.recorded, c.expected);
        EXPECT_EQ(contents.firstFrame, 8123.452);
        EXPECT_EQ(contents.damagedLines, c.damaged);
    }
}

// A write that fails part-way (a full disk) throws; the records of later turns start on a line of their own,
// so only those of the failed turn are lost.
TEST(CursorJournal, AfterAFailedWriteLaterRecordsStayWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("cursor.journal");
    const CursorTimeline all = recorded();
    CursorJournal journal(path);
    journal.append({ { all.events[0] }, {} }, 8123.452);

    // A file-size limit makes the write stop part-way, as a full disk would (and works for root too).
    CursorTimeline many;
    for (int i = 0; i < 200; ++i)
        many.events.push_back({ 8200.0 + i, double(i), 0, CursorEventKind::move });
    {
        const test::FileSizeLimit limit(rlim_t(fileBytes(path).size() + 100));
        ASSERT_TRUE(limit.holds());
        EXPECT_THROW(journal.append(many), FileError);
    }

    journal.append({ { all.events[1] }, {} });
    const CursorJournal::Contents contents = CursorJournal::read(path);
    // The first record, the whole records of the failed turn that fitted (a few of its first), the later one.
    const std::vector<CursorEvent>& events = contents.recorded.events;
    ASSERT_GE(events.size(), 2u);
    EXPECT_LT(events.size(), 2 + many.events.size());
    EXPECT_EQ(events.front(), all.events[0]);
    EXPECT_EQ(events.back(), all.events[1]);
    EXPECT_TRUE(std::equal(events.begin() + 1, events.end() - 1, many.events.begin()));
    EXPECT_EQ(contents.damagedLines, 1);
}
