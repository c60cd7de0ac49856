#include "Tours/TourLog.h"

#include "Support/AtomicFile.h"
#include "Tours/TourError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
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
