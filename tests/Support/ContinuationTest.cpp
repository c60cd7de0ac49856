#include "Support/Continuation.h"

#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace tavrin;
using namespace tavrin::test;

namespace {

struct Failure : std::runtime_error {
    Failure()
        : std::runtime_error("the job failed")
    {
    }
};

// A future settled by hand: with a result, failed, cancelled, or still running.
enum class Ending { result, exception, cancelled, running };

QFuture<int> futureThat(Ending ending, std::shared_ptr<QPromise<int>>& promise)
{
    promise = std::make_shared<QPromise<int>>();
    promise->start();
    switch (ending) {
    case Ending::result:
        promise->addResult(7);
        break;
    case Ending::exception:
        promise->setException(std::make_exception_ptr(Failure()));
        break;
    case Ending::cancelled:
        promise->future().cancel();
        break;
    case Ending::running:
        return promise->future();
    }
    promise->finish();
    return promise->future();
}

// What the returned future holds once settled.
QString outcome(QFuture<int> future)
{
    if (!waitTurningEvents([&] { return future.isFinished(); }, 10))
        return QStringLiteral("still running");
    try {
        future.waitForFinished();
    } catch (const Failure&) {
        return QStringLiteral("failed");
    }
    if (future.isCanceled())
        return QStringLiteral("cancelled");
    return QString::number(future.result());
}

} // namespace

// A continuation of the value runs only on success and passes failures and cancellation on; one of the future
// always runs and decides itself. A finished future is continued at once, a running one from the event loop;
// with continueLater, every future from the event loop.
TEST(ContinuationTest, ContinuesAsThenDoes)
{
    struct Case {
        const char* name;
        Ending ending;
        bool takesFuture;
        bool calledAtOnce;
        const char* result;
    };
    const Case cases[] = {
        { "value, succeeded", Ending::result, false, true, "8" },
        { "value, failed", Ending::exception, false, false, "failed" },
        { "value, cancelled", Ending::cancelled, false, false, "cancelled" },
        { "value, still running", Ending::running, false, false, "8" },
        { "future, succeeded", Ending::result, true, true, "8" },
        { "future, failed", Ending::exception, true, true, "-1" },
        { "future, cancelled", Ending::cancelled, true, true, "-2" },
    };
    QObject context;
    // continueLater follows the same rules, but never calls at once.
    for (const bool later : { false, true })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (later ? ", later" : ""));
            std::shared_ptr<QPromise<int>> promise;
            const QFuture<int> future = futureThat(c.ending, promise);
            int calls = 0;
            QFuture<int> continued;
            if (c.takesFuture) {
                const auto fn = [&](QFuture<int> done) {
                    ++calls;
                    try {
                        done.waitForFinished();
                    } catch (const Failure&) {
                        return -1;
                    }
                    return done.isCanceled() ? -2 : done.result() + 1;
                };
                continued = later ? continueLater(future, &context, fn) : continueWith(future, &context, fn);
            } else {
                const auto fn = [&](int value) {
                    ++calls;
                    return value + 1;
                };
                continued = later ? continueLater(future, &context, fn) : continueWith(future, &context, fn);
            }
            EXPECT_EQ(calls, c.calledAtOnce && !later ? 1 : 0);
            if (c.ending == Ending::running) {
                promise->addResult(7);
                promise->finish();
                EXPECT_EQ(calls, 0); // not inside the finishing call: from the event loop
            }
            EXPECT_EQ(outcome(continued), QString::fromLatin1(c.result));
            EXPECT_EQ(calls,
                QString::fromLatin1(c.result) == "failed" || QString::fromLatin1(c.result) == "cancelled" ? 0 : 1);
        }
}

// What the continuation throws fails the returned future; a context gone before the future finished cancels it
// without calling the continuation.
TEST(ContinuationTest, ThrowingAndAGoneContext)
{
    QObject context;
    std::shared_ptr<QPromise<int>> promise;
    QFuture<int> thrown = continueWith(futureThat(Ending::running, promise), &context, [](int) -> int {
        throw Failure();
    });
    promise->addResult(1);
    promise->finish();
    EXPECT_EQ(outcome(thrown), QStringLiteral("failed"));

    auto gone = std::make_unique<QObject>();
    bool called = false;
    QFuture<int> orphaned = continueWith(futureThat(Ending::running, promise), gone.get(), [&](int value) {
        called = true;
        return value;
    });
    gone.reset();
    promise->addResult(1);
    promise->finish();
    EXPECT_EQ(outcome(orphaned), QStringLiteral("cancelled"));
    EXPECT_FALSE(called);
}

// Pool jobs let go just as their continuation is attached, so that many finish meanwhile: every continuation runs
// exactly once, with its own job's result.
TEST(ContinuationTest, JobsFinishingWhileAttachedContinueOnce)
{
    constexpr int kJobs = 2000;
    QObject context;
    std::vector<int> calls(kJobs, 0);
    std::atomic<int> wrong = 0;
    int settled = 0;
    for (int i = 0; i < kJobs; ++i) {
        // The job ends as soon as it is let go, just before its continuation is attached.
        auto go = std::make_shared<std::atomic<bool>>(false);
        QFuture<int> job = QtConcurrent::run([i, go] {
            while (!go->load())
                std::this_thread::yield();
            return i;
        });
        go->store(true);
        continueWith(job, &context, [&, i](int value) {
            ++calls[size_t(i)];
            wrong += value != i;
            ++settled;
        });
    }
    ASSERT_TRUE(waitTurningEvents([&] { return settled >= kJobs; }, 60));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(settled, kJobs);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), kJobs);
}
