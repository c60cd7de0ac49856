#include "Shell/SingleInstance.h"
#include "TestSupport/Waiting.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A socket file bound by a process that is gone: nothing listens on it any more.
bool leaveStaleSocket(const QString& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound && QFileInfo::exists(path);
}

} // namespace

// The first claim listens; a second forwards its arguments and working folder, which the first receives;
// the socket is the user's alone; a released instance leaves the place free.
TEST(SingleInstance, ASecondLaunchForwardsToTheFirst)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("app.tavrin.instance"));
    SingleInstance first(path);
    ASSERT_EQ(first.claim({ "tavrin" }, "/home"), SingleInstance::Role::running);
    struct stat info { };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "only the user may connect";

    QStringList received;
    QString folder;
    QObject::connect(&first, &SingleInstance::received, [&](const QStringList& arguments, const QString& wd) {
        received = arguments;
        folder = wd;
    });
    // The second launch waits for the answer while the first's event loop turns.
    const QStringList arguments = { "tavrin", "--open", "Demo.tavrin" };
    QFuture<SingleInstance::Role> second = QtConcurrent::run([&] {
        SingleInstance later(path);
        return later.claim(arguments, "/work/here");
    });
    ASSERT_TRUE(waitTurningEvents([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result(), SingleInstance::Role::forwarded);
    EXPECT_EQ(received, arguments);
    EXPECT_EQ(folder, QStringLiteral("/work/here"));

    first.release();
    EXPECT_FALSE(QFileInfo::exists(path));
    SingleInstance next(path);
    EXPECT_EQ(next.claim({ "tavrin" }, "/"), SingleInstance::Role::running);
}

TEST(SingleInstance, AStaleSocketDoesNotStopTheNextLaunch)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("app.tavrin.instance"));
    ASSERT_TRUE(leaveStaleSocket(path));
    SingleInstance instance(path);
    EXPECT_EQ(instance.claim({ "tavrin" }, "/", 1000), SingleInstance::Role::running);
}

// Bytes that are not a launch's message are dropped and the instance keeps serving.
TEST(SingleInstance, GarbageOnTheSocketIsDropped)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("app.tavrin.instance"));
    SingleInstance first(path);
    ASSERT_EQ(first.claim({ "tavrin" }, "/"), SingleInstance::Role::running);
    int received = 0;
    QObject::connect(&first, &SingleInstance::received, [&] { ++received; });
    QFuture<bool> garbage = QtConcurrent::run([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return false;
        socket.write("{\"arguments\": [1, 2]}\n");
        socket.waitForBytesWritten(2000);
        socket.waitForDisconnected(5000);
        return true;
    });
    ASSERT_TRUE(waitTurningEvents([&] { return garbage.isFinished(); }));
    EXPECT_TRUE(garbage.result());
    EXPECT_EQ(received, 0);

    QFuture<SingleInstance::Role> second = QtConcurrent::run([&] { return SingleInstance(path).claim({ "x" }, "/"); });
    ASSERT_TRUE(waitTurningEvents([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result(), SingleInstance::Role::forwarded);
    EXPECT_EQ(received, 1);
}

// Launch lines arrive however the writer's bytes were split: two lines in one write are two launches, and a
// line split across writes is one; each gets its "ok".
TEST(SingleInstance, EveryCompleteLineIsALaunch)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("app.tavrin.instance"));
    SingleInstance first(path);
    ASSERT_EQ(first.claim({ "tavrin" }, "/"), SingleInstance::Role::running);
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::received,
        [&](const QStringList& arguments, const QString&) { received.append(arguments); });
    const QByteArray a = "{\"arguments\": [\"tavrin\", \"a.tavrin\"], \"workingDirectory\": \"/\"}\n";
    const QByteArray b = "{\"arguments\": [\"tavrin\", \"b.tavrin\"], \"workingDirectory\": \"/\"}\n";
    const QByteArray c = "{\"arguments\": [\"tavrin\", \"c.tavrin\"], \"workingDirectory\": \"/\"}\n";
    QFuture<QByteArray> writer = QtConcurrent::run([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000))
            return QByteArray();
        socket.write(a + b + c.left(10));
        socket.waitForBytesWritten(5000);
        socket.write(c.mid(10));
        socket.waitForBytesWritten(5000);
        QByteArray answers;
        while (answers.count('\n') < 3 && socket.waitForReadyRead(5000))
            answers += socket.readAll();
        return answers;
    });
    ASSERT_TRUE(waitTurningEvents([&] { return writer.isFinished(); }));
    EXPECT_EQ(writer.result(), "ok\nok\nok\n");
    EXPECT_EQ(received, (QList<QStringList> { { "tavrin", "a.tavrin" }, { "tavrin", "b.tavrin" },
                            { "tavrin", "c.tavrin" } }));
}
