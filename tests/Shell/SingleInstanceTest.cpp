#include "Shell/SingleInstance.h"
#include "TestSupport/StartGate.h"
#include "TestSupport/Printers.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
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

// A connection to the socket at path made without waiting, as a launch's would be; -1 with errno when refused.
int connectWithoutWaiting(const QString& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// The lines of a child's output that begin with prefix, without it.
QStringList linesAfter(QProcess& child, const QByteArray& prefix)
{
    QStringList found;
    for (const QByteArray& line : child.peek(1 << 20).split('\n')) {
        if (line.startsWith(prefix))
            found.append(QString::fromUtf8(line.mid(prefix.size())));
    }
    return found;
}

constexpr const char* kChildClaims = "SingleInstance.DISABLED_ChildClaims";

// This program started as the instance on the socket at path (DISABLED_ChildClaims), taking launches until the file
// done exists; null, with the reason reported, when it did not become the instance.
std::unique_ptr<QProcess> startInstance(const QString& path, const QString& done)
{
    StartGate gate;
    std::vector<std::unique_ptr<QProcess>> children;
    children.push_back(gate.startChild(QLatin1String(kChildClaims),
        { QStringLiteral("TAVRIN_INSTANCE_SOCKET=") + path, QStringLiteral("TAVRIN_INSTANCE_DONE=") + done }));
    if (!gate.openWhenReady(children)) {
        ADD_FAILURE() << "the instance did not start";
        return nullptr;
    }
    QProcess& child = *children.front();
    waitFor(
        [&] {
            child.waitForReadyRead(1);
            return !linesAfter(child, "role ").isEmpty();
        },
        60);
    if (linesAfter(child, "role ") != QStringList { QStringLiteral("running") }) {
        ADD_FAILURE() << "the child's role: " << linesAfter(child, "role ").join(QLatin1Char(',')).toStdString();
        return nullptr;
    }
    return std::move(children.front());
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

// Launches started at the same moment, with no instance running or with a socket a killed instance left behind:
// exactly one becomes the instance and every other hands its launch to it, round after round.
TEST(SingleInstance, LaunchesAtTheSameMomentMakeOneInstance)
{
    constexpr int kLaunches = 8;
    constexpr int kRounds = 6;
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("app.tavrin.instance"));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const bool leaveSocket = round % 2 == 0; // the next round starts with a stale socket
        const QString done = runtime.filePath(QStringLiteral("done-%1").arg(round));
        StartGate gate;
        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < kLaunches; ++i) {
            QStringList variables = { QStringLiteral("TAVRIN_INSTANCE_SOCKET=") + path,
                QStringLiteral("TAVRIN_INSTANCE_DONE=") + done };
            if (leaveSocket)
                variables.append(QStringLiteral("TAVRIN_INSTANCE_LEAVE=1"));
            launches.push_back(gate.startChild(QLatin1String(kChildClaims), variables));
        }
        ASSERT_TRUE(gate.openWhenReady(launches));
        ASSERT_TRUE(waitFor([&] {
            for (const std::unique_ptr<QProcess>& launch : launches) {
                launch->waitForReadyRead(1);
                if (linesAfter(*launch, "role ").isEmpty())
                    return false;
            }
            return true;
        }, 120));
        QFile(done).open(QIODevice::WriteOnly);
        QStringList roles;
        int received = -1;
        for (const std::unique_ptr<QProcess>& launch : launches) {
            // A launch that handed over ends at once, and may be seen to have ended while its output was read.
            EXPECT_TRUE(launch->state() == QProcess::NotRunning || launch->waitForFinished(60000));
            roles.append(linesAfter(*launch, "role ").join(QLatin1Char(',')));
            if (roles.last() == QLatin1String("running"))
                received = linesAfter(*launch, "received ").value(0, QStringLiteral("-1")).toInt();
        }
        EXPECT_EQ(roles.count(QStringLiteral("running")), 1) << roles.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(roles.count(QStringLiteral("forwarded")), kLaunches - 1) << roles.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(received, kLaunches - 1) << "every hand-over reached the instance";
        EXPECT_EQ(QFileInfo::exists(path), leaveSocket);
    }
}

// An instance that takes no connection for a while (stopped here) with its queue of connections full: a launch
// then never takes its place; it says it could not hand over once its time is up, and a launch made while the
// queue is still full gets through once the instance takes connections again.
TEST(SingleInstance, AFullQueueIsARunningInstance)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("app.tavrin.instance"));
    const QString done = runtime.filePath(QStringLiteral("done"));
    const std::unique_ptr<QProcess> instance = startInstance(path, done);
    ASSERT_TRUE(instance);
    QProcess& owner = *instance;
    struct stat before { };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);

    ::kill(pid_t(owner.processId()), SIGSTOP);
    std::vector<int> queued;
    int fd;
    while (queued.size() < 10000 && (fd = connectWithoutWaiting(path)) >= 0)
        queued.push_back(fd);
    ASSERT_EQ(errno, EAGAIN) << "the queue is full after " << queued.size() << " connections";

    SingleInstance late(path);
    EXPECT_EQ(late.claim({ QStringLiteral("late") }, QStringLiteral("/"), 2000), SingleInstance::Role::failed);
    EXPECT_EQ(late.failure(), QStringLiteral("Tavrin is already running but does not answer."));
    struct stat after { };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0) << "the instance's socket is still there";
    EXPECT_EQ(after.st_ino, before.st_ino) << "and still the instance's own";

    QFuture<SingleInstance::Role> waiting = QtConcurrent::run(
        [&] { return SingleInstance(path).claim({ QStringLiteral("waiting") }, QStringLiteral("/"), 60000); });
    ::kill(pid_t(owner.processId()), SIGCONT);
    for (const int queuedFd : queued)
        close(queuedFd);
    waiting.waitForFinished();
    EXPECT_EQ(waiting.result(), SingleInstance::Role::forwarded);
    QFile(done).open(QIODevice::WriteOnly);
    ASSERT_TRUE(owner.waitForFinished(60000));
    EXPECT_EQ(linesAfter(owner, "received "), QStringList { QStringLiteral("1") });
}

// An instance that does not answer for a while (stopped here) but takes connections: a launch written to it whole
// is not taken back when its time is up. It says so (handed over, not failed), and the instance acts on it once it
// runs again, once.
TEST(SingleInstance, ALaunchTheInstanceHasNotAnsweredYetIsLeftWithIt)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("app.tavrin.instance"));
    const QString done = runtime.filePath(QStringLiteral("done"));
    const std::unique_ptr<QProcess> instance = startInstance(path, done);
    ASSERT_TRUE(instance);
    QProcess& owner = *instance;

    ::kill(pid_t(owner.processId()), SIGSTOP);
    SingleInstance late(path);
    EXPECT_EQ(late.claim({ QStringLiteral("late"), QStringLiteral("Demo.tavrin") }, QStringLiteral("/"), 1000),
        SingleInstance::Role::handedOver);
    EXPECT_EQ(late.failure(), QStringLiteral("Tavrin is already running but does not answer yet."));
    ::kill(pid_t(owner.processId()), SIGCONT);
    ASSERT_TRUE(waitFor(
        [&] {
            owner.waitForReadyRead(1);
            return !linesAfter(owner, "launch ").isEmpty();
        },
        60))
        << "the instance takes the launch once it runs";
    QFile(done).open(QIODevice::WriteOnly);
    ASSERT_TRUE(owner.waitForFinished(60000));
    EXPECT_EQ(linesAfter(owner, "launch "), QStringList { QStringLiteral("late Demo.tavrin") });
    EXPECT_EQ(linesAfter(owner, "received "), QStringList { QStringLiteral("1") });
}

// Something else where the lock file or the socket belongs stops the launch with a sentence that names the path and
// says what is in the way; what is there stays as it is.
TEST(SingleInstance, WhatIsInTheWayOfTheLockOrTheSocketIsNamedWithItsPath)
{
    struct Case {
        const char* name;
        bool onSocket; // else on the lock file
        std::function<bool(const QString&)> make;
        const char* why;
    };
    const Case cases[] = {
        { "a link as the lock file", false,
            [](const QString& path) { return QFile::link(path + QStringLiteral(".elsewhere"), path); },
            "it is a symbolic link" },
        { "a FIFO as the lock file", false,
            [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
            "it is a named pipe (FIFO)" },
        { "a folder as the lock file", false, [](const QString& path) { return QDir().mkdir(path); },
            "it is a folder" },
        { "a folder as the socket", true, [](const QString& path) { return QDir().mkdir(path); },
            "a folder of that name is in its place" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime;
        const QString socket = runtime.filePath(QStringLiteral("app.tavrin.instance"));
        const QString inTheWay = c.onSocket ? socket : socket + QStringLiteral(".lock");
        ASSERT_TRUE(c.make(inTheWay));
        SingleInstance instance(socket);
        EXPECT_EQ(
            instance.claim({ QStringLiteral("tavrin") }, QStringLiteral("/"), 2000), SingleInstance::Role::failed);
        EXPECT_EQ(instance.failure(),
            QStringLiteral("The %1 %2 cannot be made: %3.")
                .arg(c.onSocket ? QStringLiteral("instance socket") : QStringLiteral("lock file"), inTheWay,
                    QLatin1String(c.why)));
        const QFileInfo after(inTheWay);
        EXPECT_TRUE(after.exists() || after.isSymLink()) << "what was in the way is left there";
    }
}

// This program run again as one launch among several (the tests above): once the start gate opens it claims the
// socket in TAVRIN_INSTANCE_SOCKET and says its role; the instance takes launches (saying each one's arguments)
// until the file TAVRIN_INSTANCE_DONE exists, says how many it received and ends, leaving its socket behind as a
// killed instance does when TAVRIN_INSTANCE_LEAVE is set.
TEST(SingleInstance, DISABLED_ChildClaims)
{
    const QString path = qEnvironmentVariable("TAVRIN_INSTANCE_SOCKET");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as a child of the tests above";
    ASSERT_TRUE(StartGate::pass());
    SingleInstance instance(path);
    int received = 0;
    QObject::connect(&instance, &SingleInstance::received, [&](const QStringList& arguments) {
        ++received;
        std::printf("launch %s\n", qPrintable(arguments.join(QLatin1Char(' '))));
        std::fflush(stdout);
    });
    const SingleInstance::Role role = instance.claim({ QStringLiteral("child") }, QStringLiteral("/"));
    const char* names[] = { "running", "forwarded", "handedOver", "failed" };
    std::printf("role %s\n", names[int(role)]);
    if (role == SingleInstance::Role::failed)
        std::printf("failure %s\n", qPrintable(instance.failure()));
    std::fflush(stdout);
    if (role != SingleInstance::Role::running)
        return;
    const QString done = qEnvironmentVariable("TAVRIN_INSTANCE_DONE");
    // The instance counts each launch in the turn of its loop that answers it, before it looks for the file again.
    waitTurningEvents([&] { return QFile::exists(done); }, 300);
    std::printf("received %d\n", received);
    std::fflush(stdout);
    if (!qEnvironmentVariableIsEmpty("TAVRIN_INSTANCE_LEAVE"))
        _exit(0);
}
