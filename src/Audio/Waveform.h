#pragma once

#include <QString>

#include <vector>

namespace tavrin {

// The outline the timeline draws under an audio row: peak levels of one audio track of a file, evenly spaced from
// its start to its end, each 0 to 1 after normalising.
struct Waveform {
    std::vector<float> peaks;

    bool operator==(const Waveform&) const = default;

    // The track is decoded at this rate, mono, as 32-bit float.
    static constexpr int kSampleRate = 8000;
    // About this many peaks for any file of 0.15 s or longer (between kPeakCount and twice that, less one).
    static constexpr int kPeakCount = 1200;
    // Quiet material is lifted at most this many times.
    static constexpr float kMaxGain = 20;
    // A loudest peak at or below this is near silence, left as it is.
    static constexpr float kSilence = 0.0005f;

    // The placeholder shown while a waveform is computed: no peaks.
    static Waveform pending() { return {}; }

    // The normalised peaks of audio track `track` (its position among the file's audio streams, from 0) of the
    // file at path. The file's length L (seconds, from its headers) gives N = L × kSampleRate expected samples and
    // S = N / kPeakCount samples a peak (1 below kPeakCount samples); every S decoded samples make one peak, the
    // largest magnitude among them (at most 1), and a last partial bucket makes one more. Every failure gives no
    // peaks: a file that cannot be opened (through the media layer's file-only opener) or decoded, a negative
    // track or one past the last, a length that is not a positive finite number, nothing decoded. Runs on the
    // calling thread, never the main one (it decodes the whole track); callable from any thread at once.
    static std::vector<float> peaksOf(const QString& path, int track);

    // Peaks scaled so that the loudest reaches 1, by at most kMaxGain; empty input and near silence (loudest at
    // or below kSilence) come back unchanged.
    static std::vector<float> normalised(std::vector<float> peaks);
};

} // namespace tavrin
