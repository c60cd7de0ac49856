// The self-test's annotation clipboard check over the real X selection board, with another X client taking the
// selection from it at a chosen write.
#include "Annotations/SelectionBoard.h"
#include "App/AnnotationSelfTests.h"
#include "SelfTest/SelfTest.h"
#include "TestSupport/Printers.h"
#include "TestSupport/SelectionTake.h"

#include <QCoreApplication>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>

using namespace tavrin;

namespace {

// A selection of this run's own: the tests run side by side on one X server, and a selection another run owns or
// takes would end this run's check.
const char* const kSelection = [] {
    static const QByteArray name = "app.tavrin.selftest-test-" + QByteArray::number(QCoreApplication::applicationPid());
    return name.constData();
}();

// The check's board, taken by another client just before its write numbered takenAt (from 1; 0: never).
class TakenBeforeWrite : public AnnotationBoard {
public:
    explicit TakenBeforeWrite(int takenAt)
        : m_board(QString::fromLatin1(kSelection))
        , m_takenAt(takenAt)
    {
    }

    const QMimeData* mimeData() const override { return m_board.mimeData(); }
    bool setMimeData(QMimeData* data) override
    {
        if (++m_writes == m_takenAt) {
            // The server's clock counts milliseconds: the take must come later than the board's opening.
            QThread::msleep(20);
            m_took = test::takeSelectionAndQuit(kSelection).held;
        }
        return m_board.setMimeData(data);
    }

    bool took() const { return m_took; }

private:
    SelectionBoard m_board;
    int m_takenAt;
    int m_writes = 0;
    bool m_took = false;
};

} // namespace

// Each of the check's two writes must take: a selection taken by another program before it ends the check with that
// write's own line; untouched, the check passes.
TEST(AnnotationClipboardCheck, AWriteThatDoesNotTakeFailsTheCheck)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    struct Case {
        int takenAt;
        QString failure; // empty: the check passes
    };
    const Case cases[] = {
        { 0, {} },
        { 1, QStringLiteral("clipboard: the payload would not encode") },
        { 2, QStringLiteral("clipboard: a single caption did not also go over as its words") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.takenAt);
        QTemporaryDir folder;
        TakenBeforeWrite board(c.takenAt);
        QString failure;
        try {
            AnnotationSelfTests::checkClipboard(folder.filePath(QStringLiteral("assets")), board);
        } catch (const SelfTest::TestFailure& caught) {
            failure = caught.message();
        }
        EXPECT_EQ(board.took(), c.takenAt > 0);
        EXPECT_EQ(failure, c.failure);
    }
}

// What the board holds is read through the server, so another client of the display reads the same; the board gives
// the selection up when it goes.
TEST(AnnotationClipboardCheck, TheBoardIsASelectionOfTheServer)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    auto* data = new QMimeData;
    data->setText(QStringLiteral("Said out loud"));
    data->setData(QStringLiteral("application/x-app.tavrin.annotations"), QByteArray("\x01\x02", 2));
    std::optional<SelectionBoard> writer(std::in_place, QString::fromLatin1(kSelection));
    ASSERT_TRUE(writer->setMimeData(data));
    {
        const SelectionBoard reader(QString::fromLatin1(kSelection));
        const QMimeData* read = reader.mimeData();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(), QStringLiteral("Said out loud"));
        EXPECT_EQ(read->data(QStringLiteral("application/x-app.tavrin.annotations")), QByteArray("\x01\x02", 2));
        writer.reset();
        EXPECT_EQ(reader.mimeData(), nullptr);
    }
}

// Two self-tests on one X server (two runs at once, as parallel tests start them) each check through a selection of
// their own: neither takes the other's between a write and its read-back, round after round.
TEST(AnnotationClipboardCheck, TwoChecksAtOnceLeaveEachOtherAlone)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    constexpr int kRounds = 8;
    QTemporaryDir folder;
    QStringList failures[2];
    std::latch start(2);
    const auto run = [&](int which) {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            try {
                AnnotationSelfTests::checkClipboard(
                    folder.filePath(QStringLiteral("assets-%1-%2").arg(which).arg(round)));
            } catch (const SelfTest::TestFailure& caught) {
                failures[which] << caught.message();
            }
        }
    };
    std::thread other(run, 1);
    run(0);
    other.join();
    EXPECT_EQ(failures[0], QStringList());
    EXPECT_EQ(failures[1], QStringList());
}
