#pragma once

#include "Composition/CutComposition.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class AudioSegmentReader;

// The sound of a composition as one 48 kHz stereo float stream on the output timeline, from time 0 to the
// composition's end: every audio track read through its segments (each at its speed, pitch kept), scaled by its
// volume and summed. A lone track at volume 1 comes out unchanged (no level is lowered for the number of
// tracks); where nothing plays there is silence. Sums beyond full scale are clipped.
//
// Reads forward only. A segment's file is opened when the output reaches it and let go when it ends; a track
// at volume 0 is not decoded at all. A file that cannot be read plays as silence (logged once). One owner at a
// time, on any one thread.
class AudioMixer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannelCount = 2;

    // `mix` gives track k its volume (CutComposition::audioMix); without it every track plays at 1.
    AudioMixer(CutComposition composition, const std::optional<AudioMix>& mix);
    ~AudioMixer();

    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Whether any track has something to play; without it the mixer gives only silence.
    bool hasSound() const noexcept { return m_hasSound; }
    // The length of the stream in samples: the composition's duration at 48 kHz.
    std::int64_t sampleCount() const noexcept { return m_sampleCount; }
    // The sample the next read() starts at.
    std::int64_t position() const noexcept { return m_position; }

    // The next samples, planar (left, right), up to `count`; fewer only at the end of the stream, 0 after it.
    int read(float* left, float* right, int count);

    // The output sample at which a moment in ticks plays (nearest sample).
    static std::int64_t sampleAt(MediaTicks ticks);

private:
    struct Track;
    void mixTrack(Track& track, float* left, float* right, int count);

    CutComposition m_composition;
    std::vector<Track> m_tracks;
    bool m_hasSound = false;
    std::int64_t m_sampleCount = 0;
    std::int64_t m_position = 0;
    std::vector<float> m_scratch; // one track's samples before they are added in, left then right
};

} // namespace tavrin
