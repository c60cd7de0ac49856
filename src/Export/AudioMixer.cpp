/*
 * Sums a composition's audio tracks into one stream, block by block. The constructor keeps the
 * tracks that can be heard; read() clears the output, lets mixTrack() add each track over the same
 * span, clips the sum and only then moves m_position. Each Track remembers its current segment and
 * open reader between calls, which is why the stream can only go forward.
 */
#include "Export/AudioMixer.h"

#include "Export/AudioSegmentReader.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <algorithm>

namespace tavrin {

// Decoded samples are added one for one, without resampling, so both rates must be equal.
static_assert(AudioMixer::kSampleRate == AudioSegmentReader::kSampleRate);

struct AudioMixer::Track {
    float volume = 1;
    std::vector<CompositionSegment> segments;
    std::size_t next = 0; // the first segment not yet finished
    bool active = false; // segments[next] is playing
    std::int64_t activeEnd = 0; // where it stops, in output samples
    std::unique_ptr<AudioSegmentReader> reader; // null while a playing segment cannot be read
};

AudioMixer::AudioMixer(CutComposition composition, const std::optional<AudioMix>& mix)
    : m_composition(std::move(composition))
{
    m_sampleCount = sampleAt(std::max<MediaTicks>(0, m_composition.duration));
    for (std::size_t k = 0; k < m_composition.audio.size(); ++k) {
        CompositionAudioTrack& source = m_composition.audio[k];
        if (source.segments.empty())
            continue;
        // Set before the volume is looked at, so a track at volume 0 still counts as sound. The
        // index k likewise runs over skipped tracks, keeping volumes matched to their tracks.
        m_hasSound = true;
        const float volume = mix && k < mix->volumes.size() ? mix->volumes[k] : 1.0f;
        if (volume == 0)
            continue; // silent: nothing to decode
        Track track;
        track.volume = volume;
        // Empties the composition's own list; from here on only its duration is used.
        track.segments = std::move(source.segments);
        m_tracks.push_back(std::move(track));
    }
}

AudioMixer::~AudioMixer() = default;

std::int64_t AudioMixer::sampleAt(MediaTicks ticks)
{
    // 60000 ticks are 48000 samples: 5 ticks make 4 samples.
    const MediaTicks t = std::max<MediaTicks>(0, ticks);
    // Whole groups of 5 are converted apart from the remainder, and the + 2 rounds to nearest: 7
    // ticks are 5.6 samples and give 4 + (8 + 2) / 5 = 6.
    return (t / 5) * 4 + ((t % 5) * 4 + 2) / 5;
}

void AudioMixer::mixTrack(Track& track, float* left, float* right, int count)
{
    const std::int64_t from = m_position;
    const std::int64_t to = m_position + count;
    std::int64_t at = from;
    while (at < to) {
        if (!track.active) {
            if (track.next >= track.segments.size())
                return;
            const CompositionSegment& segment = track.segments[track.next];
            const std::int64_t start = sampleAt(segment.outputStart);
            const std::int64_t end = sampleAt(std::min(segment.outputEnd(), m_composition.duration));
            if (end <= at) {
                ++track.next; // lies wholly before this point (no length, or behind an overlapping one)
                continue;
            }
            // The segment begins after this block; it stays inactive and is looked at again on the
            // next call.
            if (start >= to)
                return;
            try {
                track.reader = std::make_unique<AudioSegmentReader>(segment);
            } catch (const Error& error) {
                qCWarning(log::exporter) << "playing silence for" << segment.file << ":" << error.message()
                                         << error.detail();
                // The track still becomes active without a reader, so the segment's time passes as
                // silence and the file is not tried again for each block.
                track.reader.reset();
            }
            track.active = true;
            track.activeEnd = end;
            // A segment that begins behind the point (overlapping the one before) loses its head.
            for (std::int64_t skip = at - start; skip > 0 && track.reader;) {
                // Skipped in pieces of at most count, the room each half of the scratch buffer
                // has: 600 samples with a count of 256 go as 256, 256 and 88.
                const int n = int(std::min<std::int64_t>(skip, count));
                if (track.reader->read(m_scratch.data(), m_scratch.data() + count, n) < n)
                    break;
                skip -= n;
            }
            at = std::max(at, start);
        }
        const int n = int(std::min(to, track.activeEnd) - at);
        if (track.reader) {
            float* l = m_scratch.data();
            float* r = m_scratch.data() + count;
            // A short read leaves the rest of the span silent; the position below still advances
            // by n, so later segments keep their time.
            const int got = track.reader->read(l, r, n);
            const std::int64_t offset = at - from;
            for (int i = 0; i < got; ++i) {
                left[offset + i] += track.volume * l[i];
                right[offset + i] += track.volume * r[i];
            }
        }
        at += n;
        if (at >= track.activeEnd) {
            track.reader.reset();
            track.active = false;
            ++track.next;
        }
    }
}

int AudioMixer::read(float* left, float* right, int count)
{
    // Limits the block to what is left and treats a negative count as 0: at 900 of 1000 samples, a
    // count of 256 gives 100.
    const int n = int(std::clamp<std::int64_t>(m_sampleCount - m_position, 0, std::max(count, 0)));
    if (n == 0)
        return 0;
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    if (m_scratch.size() < std::size_t(2 * n))
        m_scratch.resize(std::size_t(2 * n));
    for (Track& track : m_tracks)
        mixTrack(track, left, right, n);
    // Clipping waits until all tracks are in: 0.75 + 0.5 - 0.5 stays 0.75, where clipping after
    // the second track would give 0.5.
    for (int i = 0; i < n; ++i) {
        left[i] = std::clamp(left[i], -1.0f, 1.0f);
        right[i] = std::clamp(right[i], -1.0f, 1.0f);
    }
    m_position += n;
    return n;
}

} // namespace tavrin
