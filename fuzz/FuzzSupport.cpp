/*
 * Shares one process-wide set-up and one scratch folder among the fuzz targets. libFuzzer calls
 * LLVMFuzzerInitialize once before the first input, and that runs setUp(). The scratch folder is
 * created on first use, and every path handed out goes through scratchPath() into it. Failures end
 * in fail(), which aborts without running static destructors, so the folder then stays on disk.
 */
#include "FuzzSupport.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace tavrin::fuzz {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) { }

QTemporaryDir& scratch()
{
    // /dev/shm keeps the per-input file writes off the disk where it exists.
    static QTemporaryDir folder(QFile::exists(QStringLiteral("/dev/shm"))
            ? QStringLiteral("/dev/shm/tavrin-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/tavrin-fuzz-XXXXXX"));
    if (!folder.isValid())
        fail(QStringLiteral("no scratch folder: ") + folder.errorString());
    return folder;
}

void setUp()
{
    qInstallMessageHandler(dropMessage);
    av_log_set_level(AV_LOG_QUIET);
    // Must be set before the application below is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps argc by reference and may take options out of argv, so it gets arguments of its own rather
    // than libFuzzer's.
    static int argc = 1;
    static char name[] = "tavrin-fuzz";
    static char* argv[] = { name, nullptr };
    static QGuiApplication application(argc, argv);
}

} // namespace

QString scratchPath(const QString& name)
{
    return scratch().filePath(name);
}

QString scratchFolder(const QString& name)
{
    const QString path = scratchPath(name);
    if (!QDir().mkpath(path))
        fail(QStringLiteral("could not create ") + path);
    return path;
}

QString writeScratchFile(const QString& name, const std::uint8_t* data, std::size_t size)
{
    const QString path = scratchPath(name);
    QFile file(path);
    // A short write counts as a failure too. The file is closed on return, so the caller can read
    // it at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        fail(QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
    return path;
}

void fail(const QString& why)
{
    // Printed directly, since setUp() drops Qt's own messages.
    std::fprintf(stderr, "\nfuzz target: %s\n", qPrintable(why));
    std::abort();
}

} // namespace tavrin::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tavrin::fuzz::setUp();
    return 0;
}
