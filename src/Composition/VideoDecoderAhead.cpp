#include "Composition/VideoDecoderAhead.h"

#include "Support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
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

// The decoders opened ahead that are neither taken nor gone.
std::atomic<int> heldCount { 0 };

// Deletes a decoder opened ahead that nobody took.
struct Untaken {
    void operator()(VideoDecoder* decoder) const
    {
        delete decoder;
        heldCount.fetch_sub(1);
    }
};

// A decoder opened ahead with what its file was when the opening began; no decoder when the file was not found
// or could not be opened.
struct Opened {
    FileStamp stamp;
    std::unique_ptr<VideoDecoder, Untaken> decoder;
};

std::mutex slotMutex;
std::optional<QFuture<Opened>> slot;

} // namespace

namespace {

// Opens on the pool the file findFile names, its stamp taken before opening unless given (taken by the caller).
void openAhead(std::function<QString()> findFile, std::optional<FileStamp> stamp)
{
    QFuture<Opened> opening = QtConcurrent::run([findFile = std::move(findFile), stamp]() -> Opened {
        Opened opened;
        try {
            const QString path = findFile();
            if (path.isEmpty())
                return opened;
            opened.stamp = stamp.value_or(FileStamp::of(path));
            auto decoder = std::make_unique<VideoDecoder>(path);
            heldCount.fetch_add(1);
            opened.decoder.reset(decoder.release());
        } catch (const std::exception& error) {
            // Whoever opens the file for real reports why it cannot be read.
            qCDebug(log::media) << "a decoder opened ahead failed:" << error.what();
        }
        return opened;
    });
    std::optional<QFuture<Opened>> replaced;
    {
        std::lock_guard lock(slotMutex);
        replaced = std::exchange(slot, std::move(opening));
    }
    // The one replaced finishes opening on its own and goes with its future.
}

} // namespace

void VideoDecoderAhead::open(const QString& path)
{
    openAhead([path] { return path; }, FileStamp::of(path));
}

void VideoDecoderAhead::open(std::function<QString()> findFile)
{
    openAhead(std::move(findFile), std::nullopt);
}

std::unique_ptr<VideoDecoder> VideoDecoderAhead::take(const QString& path)
{
    std::optional<QFuture<Opened>> opening;
    {
        std::lock_guard lock(slotMutex);
        opening = std::exchange(slot, std::nullopt);
    }
    if (!opening)
        return nullptr;
    opening->waitForFinished();
    Opened opened = opening->takeResult();
    // One opened for another file, or for this one as it was before it changed, goes here.
    if (!opened.decoder || opened.stamp.path != FileStamp::cleaned(path) || !(FileStamp::of(path) == opened.stamp))
        return nullptr;
    heldCount.fetch_sub(1);
    return std::unique_ptr<VideoDecoder>(opened.decoder.release());
}

void VideoDecoderAhead::release()
{
    std::optional<QFuture<Opened>> released;
    {
        std::lock_guard lock(slotMutex);
        released = std::exchange(slot, std::nullopt);
    }
    // Its future is the last hold on the decoder: it goes here, or when it has finished opening.
}

int VideoDecoderAhead::held()
{
    return heldCount.load();
}

} // namespace tavrin
