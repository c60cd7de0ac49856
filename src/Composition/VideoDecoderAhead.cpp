#include "Composition/VideoDecoderAhead.h"

#include "Support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <optional>

namespace tavrin {

namespace {

// What a file was when its decoder began opening: a file written or replaced since reads differently.
struct FileStamp {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QDateTime changed; // the status change: a file put in the place of another one has its own

    static QString cleaned(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

    static FileStamp of(const QString& path)
    {
        const QFileInfo info(cleaned(path));
        if (!info.exists())
            return { info.filePath() };
        return { info.filePath(), info.size(), info.lastModified(),
            info.fileTime(QFileDevice::FileMetadataChangeTime) };
    }

    bool operator==(const FileStamp&) const = default;
};

struct Opening {
    FileStamp stamp;
    QFuture<std::unique_ptr<VideoDecoder>> decoder;
};

std::mutex slotMutex;
std::optional<Opening> slot;

} // namespace

void VideoDecoderAhead::open(const QString& path)
{
    FileStamp stamp = FileStamp::of(path);
    QFuture<std::unique_ptr<VideoDecoder>> decoder
        = QtConcurrent::run([path]() -> std::unique_ptr<VideoDecoder> {
              try {
                  return std::make_unique<VideoDecoder>(path);
              } catch (const std::exception& error) {
                  // Whoever opens the file for real reports why it cannot be read.
                  qCDebug(log::media) << "a decoder opened ahead failed:" << error.what();
                  return nullptr;
              }
          });
    std::optional<Opening> replaced;
    {
        std::lock_guard lock(slotMutex);
        replaced = std::exchange(slot, Opening { std::move(stamp), std::move(decoder) });
    }
    // The one replaced finishes opening on its own and goes with its future.
}

std::unique_ptr<VideoDecoder> VideoDecoderAhead::take(const QString& path)
{
    std::optional<Opening> opening;
    {
        std::lock_guard lock(slotMutex);
        opening = std::exchange(slot, std::nullopt);
    }
    // One opening for another file is left to finish on its own.
    if (!opening || opening->stamp.path != FileStamp::cleaned(path))
        return nullptr;
    opening->decoder.waitForFinished();
    std::unique_ptr<VideoDecoder> decoder = opening->decoder.takeResult();
    if (!decoder || !(FileStamp::of(path) == opening->stamp))
        return nullptr;
    return decoder;
}

} // namespace tavrin
