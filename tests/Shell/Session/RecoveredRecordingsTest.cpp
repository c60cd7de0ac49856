#include "Shell/RecoveredRecordings.h"
#include "Project/RecordingMarker.h"
#include "TestSupport/InterruptedBundle.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Turns the event loop until the future is done, so that its main-thread continuation runs.
QStringList resultOf(QFuture<QStringList> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

} // namespace

// At start the application completes the recordings that were cut off, in its recordings folder and among the
// recent projects elsewhere, and keeps them for the interface, which learns of each once; a later start finds
// nothing to announce. One that cannot be completed (no picture) is never announced.
TEST(RecoveredRecordings, AnnouncesEachCutOffRecordingOnce)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString a = makeInterruptedBundle(folder.path(), "A").atStart.url;
    const QString b = makeInterruptedBundle(elsewhere.path(), "B").atStart.url;
    const QString noPicture = makeInterruptedBundle(folder.path(), "C", 0).atStart.url;

    {
        RecoveredRecordings start;
        int announcements = 0;
        QObject::connect(&start, &RecoveredRecordings::recovered, [&] { ++announcements; });
        EXPECT_EQ(resultOf(start.recover(folder.path(), { b })), (QStringList { a, b }));
        EXPECT_EQ(announcements, 1);
        EXPECT_TRUE(start.hasUnannounced());
        EXPECT_EQ(start.takeUnannounced(), (QStringList { a, b }));
        EXPECT_EQ(start.takeUnannounced(), QStringList {});
        start.add({ a }); // the library reports one it already had: nothing new
        EXPECT_FALSE(start.hasUnannounced());
        EXPECT_EQ(announcements, 1);
    }

    RecoveredRecordings laterStart;
    EXPECT_EQ(resultOf(laterStart.recover(folder.path(), { b })), QStringList {});
    EXPECT_FALSE(laterStart.hasUnannounced());
    EXPECT_TRUE(RecordingMarker::isMarked(noPicture));
}
