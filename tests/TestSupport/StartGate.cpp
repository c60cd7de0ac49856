/*
 * Holds child processes at a file lock until all have reported in, then releases them together.
 * The constructor takes the lock exclusively, startChild() passes the file's path through the
 * environment, and pass() in the child prints its line and blocks on a shared lock.
 * openWhenReady() looks for those lines and closes the descriptor, which drops the lock.
 */
#include "TestSupport/StartGate.h"

#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavrin::test {

namespace {

constexpr const char* kGateVariable = "TAVRIN_START_GATE";

int lockFile(const QString& path, int operation)
{
    // O_CLOEXEC keeps started children from inheriting the descriptor: closing frees an flock only
    // once the last copy is closed, so an inherited one would hold the gate shut.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    int result;
    do
        result = ::flock(descriptor, operation);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

StartGate::StartGate()
    : m_path(m_folder.filePath(QStringLiteral("gate")))
    , m_descriptor(lockFile(m_path, LOCK_EX))
{
}

StartGate::~StartGate()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::unique_ptr<QProcess> StartGate::startChild(const QString& test, const QStringList& variables) const
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kGateVariable), m_path);
    // Splits at the first equals sign only: "A=b=c" sets A to "b=c".
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    child->setProcessEnvironment(environment);
    // What the child logs goes straight to the test's own errors: a pipe nobody reads while waiting for the child
    // would stop it once full.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test });
    return child;
}

bool StartGate::openWhenReady(const std::vector<std::unique_ptr<QProcess>>& children)
{
    const bool ready = waitFor(
        [&] {
            for (const std::unique_ptr<QProcess>& child : children) {
                child->waitForReadyRead(1);
                // peek() leaves the output for the test to read, and contains() allows for other
                // lines before the word.
                if (!child->peek(1 << 16).contains("ready\n"))
                    return false;
            }
            return true;
        },
        60);
    // Opened even when a child never got ready, so that the others do not stay blocked.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    return ready;
}

bool StartGate::pass()
{
    const QString path = qEnvironmentVariable(kGateVariable);
    if (path.isEmpty())
        return false;
    std::printf("ready\n");
    // Output to a pipe is buffered; unflushed, the line would stay here while the lock blocks, and
    // the parent would not see it.
    std::fflush(stdout);
    const int descriptor = lockFile(path, LOCK_SH);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

} // namespace tavrin::test
