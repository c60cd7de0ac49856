#include "Tours/TourLog.h"

#include "Support/AtomicFile.h"
#include "Tours/TourError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

TourLog::TourLog(QString path)
    : m_path(std::move(path))
{
}

void TourLog::note(const QString& line) const
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    if (m_path.isEmpty())
        return;
    // Appended only to a regular file of that name, made when missing: a link someone put there (to a file of
    // theirs, a FIFO, a device) is not followed, and the line then reaches the console only.
    const int descriptor = ::open(QFile::encodeName(m_path).constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return;
    struct stat info { };
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        const ssize_t written = ::write(descriptor, bytes.constData(), size_t(bytes.size()));
        (void)written; // a failed write is not reported
    }
    ::close(descriptor);
}

void TourLog::writePNG(const QImage& image, const QString& path)
{
    const QString failure = QStringLiteral("cannot write ") + QFileInfo(path).fileName();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        throw TourError(failure);
    try {
        AtomicFile::write(path, png);
    } catch (const Error& error) {
        throw TourError(failure, error.detail());
    }
}

} // namespace tavrin
