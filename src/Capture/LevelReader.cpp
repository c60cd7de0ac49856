/*
 * Reduces a buffer of interleaved samples to one meter level: squares averaged per channel, the
 * loudest mean turned into decibels, then mapped onto 0 to 1. read() does this before taking the
 * lock, so level() never waits for the arithmetic.
 */
#include "Capture/LevelReader.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavrin {

float LevelReader::levelOfPower(double decibels)
{
    // For example, -25 dBFS gives 0.5.
    const double level = (decibels + 50) / 50;
    if (!(level > 0)) // below 0, or not a number
        return 0;
    return float(std::min(1.0, level));
}

double LevelReader::loudestPower(const QByteArray& samples, const QAudioFormat& format)
{
    const int channels = format.channelCount();
    const int bytes = format.bytesPerSample();
    if (channels < 1 || bytes < 1)
        return -std::numeric_limits<double>::infinity();
    // The division drops an incomplete frame at the end of the buffer.
    const qsizetype frames = samples.size() / (qsizetype(bytes) * channels);
    std::vector<double> sums(size_t(channels), 0.0);
    const char* data = samples.constData();
    for (qsizetype frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const char* at = data + (frame * channels + channel) * bytes;
            const double value = format.normalizedSampleValue(at);
            sums[size_t(channel)] += value * value;
        }
    }
    double loudest = 0;
    for (const double sum : sums)
        loudest = std::max(loudest, frames > 0 ? sum / double(frames) : 0.0);
    // The factor is 10, not 20, because the mean of squares is already a power. Zero is handled
    // apart since it has no logarithm.
    return loudest > 0 ? 10 * std::log10(loudest) : -std::numeric_limits<double>::infinity();
}

void LevelReader::read(const QByteArray& samples, const QAudioFormat& format)
{
    if (format.bytesPerFrame() < 1 || samples.size() < format.bytesPerFrame())
        return;
    setLevel(levelOfPower(loudestPower(samples, format)));
}

void LevelReader::setLevel(float level)
{
    std::lock_guard guard(m_lock);
    m_level = level;
}

float LevelReader::level() const
{
    std::lock_guard guard(m_lock);
    return m_level;
}

} // namespace tavrin
