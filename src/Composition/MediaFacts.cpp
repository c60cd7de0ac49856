/*
 * Answers what a media file contains from two process-wide tables, one for stream counts and one
 * for full probes. A lookup builds a key from the file's current state, tries the table, and on a
 * miss reads the file and stores the result. The tables are locked only during their own
 * operations, not while a file is read, so two threads missing on the same file both read it and
 * the later store replaces the earlier.
 */
#include "Composition/MediaFacts.h"

#include "Platform/Media/MediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDateTime>
#include <QFileInfo>

#include <deque>
#include <mutex>
#include <utility>

namespace tavrin {
namespace {

// Which version of a file an entry describes.
struct FileKey {
    QString path;
    // Stays -1 when the file does not exist, which makes the lookups skip the table.
    qint64 size = -1;
    qint64 modifiedMs = 0;
    bool operator==(const FileKey&) const = default;
};

FileKey keyOf(const QString& path)
{
    const QFileInfo info(path);
    FileKey key;
    key.path = info.absoluteFilePath();
    if (info.exists()) {
        key.size = info.size();
        key.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return key;
}

// A small table of the files read last; the oldest entries go first. Guarded by its mutex.
template <class Value> class FactCache {
public:
    std::optional<Value> find(const FileKey& key)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [entryKey, value] : m_entries) {
            if (entryKey == key)
                return value;
        }
        return std::nullopt;
    }

    void store(const FileKey& key, Value value)
    {
        std::lock_guard lock(m_mutex);
        // Matches on path alone, so a changed file replaces its outdated entry and each path has
        // at most one.
        std::erase_if(m_entries, [&](const auto& entry) { return entry.first.path == key.path; });
        m_entries.emplace_back(key, std::move(value));
        // Age counts from the last store, as find() does not move entries: storing a 65th path
        // drops the one stored longest ago, however often it was looked up.
        while (m_entries.size() > kCapacity)
            m_entries.pop_front();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    static constexpr std::size_t kCapacity = 64;
    std::mutex m_mutex;
    std::deque<std::pair<FileKey, Value>> m_entries;
};

FactCache<MediaFacts::Streams>& streamCache()
{
    static FactCache<MediaFacts::Streams> cache;
    return cache;
}

FactCache<std::shared_ptr<const MediaProbe>>& probeCache()
{
    static FactCache<std::shared_ptr<const MediaProbe>> cache;
    return cache;
}

} // namespace

MediaFacts::Streams MediaFacts::streams(const QString& path)
{
    // Taken before the file is opened: if the file changes during the read, the result is stored
    // under the old key and a later lookup misses.
    const FileKey key = keyOf(path);
    if (key.size >= 0) {
        if (auto known = streamCache().find(key))
            return *known;
    }
    const DemuxerContext input = openMediaInput(path);
    Streams streams;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            streams.hasVideo = true;
        else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++streams.audioTrackCount;
    }
    streamCache().store(key, streams);
    return streams;
}

std::shared_ptr<const MediaProbe> MediaFacts::probe(const QString& path)
{
    const FileKey key = keyOf(path);
    if (key.size >= 0) {
        if (auto known = probeCache().find(key))
            return *known;
    }
    // A throw here leaves the table untouched, so a failure is not remembered and the next call
    // tries again.
    auto probe = std::make_shared<const MediaProbe>(MediaProbe::of(path));
    probeCache().store(key, probe);
    return probe;
}

double mediaTimeOrigin(const MediaProbe& probe)
{
    // Kind is the outer loop, so video wins over file order: audio starting at 0 stored before
    // video starting at 0.5 gives 0.5.
    for (const MediaStreamKind kind : { MediaStreamKind::Video, MediaStreamKind::Audio }) {
        for (const MediaStreamInfo& stream : probe.streams) {
            if (stream.kind == kind && stream.hasSamples)
                return stream.start;
        }
    }
    return 0;
}

void MediaFacts::forgetAll()
{
    streamCache().clear();
    probeCache().clear();
}

} // namespace tavrin
