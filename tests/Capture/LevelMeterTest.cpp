#include "Capture/LevelMeter.h"
#include "Capture/LevelReader.h"

#include <QAudioFormat>
#include <QByteArray>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tavrin;

namespace {

QAudioFormat formatOf(QAudioFormat::SampleFormat sampleFormat, int channels)
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    return format;
}

// 480 frames whose every sample of channel c has the magnitude amplitudes[c], alternating in sign.
QByteArray samplesOf(const QAudioFormat& format, const std::vector<double>& amplitudes)
{
    QByteArray bytes;
    for (int frame = 0; frame < 480; ++frame) {
        for (const double amplitude : amplitudes) {
            const double value = frame % 2 ? amplitude : -amplitude;
            if (format.sampleFormat() == QAudioFormat::Float) {
                const float sample = float(value);
                bytes.append(reinterpret_cast<const char*>(&sample), sizeof sample);
            } else {
                const auto sample = int16_t(std::lround(value * 32767));
                bytes.append(reinterpret_cast<const char*>(&sample), sizeof sample);
            }
        }
    }
    return bytes;
}

double amplitudeOfDecibels(double decibels)
{
    return std::pow(10.0, decibels / 20);
}

} // namespace

// Power maps to the level linearly in decibels from −50 (0) to 0 dBFS (1), capped at both ends; the loudest channel
// of a buffer gives the power, whatever the sample format.
TEST(LevelReader, TurnsTheLoudestChannelsPowerIntoALevel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double decibels;
        float level;
    } powers[] = { { -80, 0 }, { -50, 0 }, { -25, 0.5f }, { -10, 0.8f }, { 0, 1 }, { 6, 1 }, { nan, 0 }, { -inf, 0 } };
    for (const auto& row : powers)
        EXPECT_FLOAT_EQ(LevelReader::levelOfPower(row.decibels), row.level) << row.decibels;

    const struct {
        QAudioFormat::SampleFormat format;
        std::vector<double> amplitudes;
        float level;
    } buffers[] = {
        { QAudioFormat::Float, { amplitudeOfDecibels(-25), amplitudeOfDecibels(-25) }, 0.5f },
        { QAudioFormat::Int16, { amplitudeOfDecibels(-25) }, 0.5f },
        { QAudioFormat::Float, { 0.001, amplitudeOfDecibels(-10) }, 0.8f }, // the louder right channel counts
        { QAudioFormat::Float, { 0, 0 }, 0 },
        { QAudioFormat::Float, { 1, 1 }, 1 },
    };
    for (const auto& row : buffers) {
        const QAudioFormat format = formatOf(row.format, int(row.amplitudes.size()));
        LevelReader reader;
        reader.setLevel(0.3f);
        reader.read(samplesOf(format, row.amplitudes), format);
        EXPECT_NEAR(reader.level(), row.level, 0.002) << row.amplitudes.back();
    }

    // A buffer without a whole frame leaves the level as it was.
    LevelReader reader;
    reader.setLevel(0.3f);
    reader.read(QByteArray(3, '\0'), formatOf(QAudioFormat::Int16, 2));
    EXPECT_EQ(reader.level(), 0.3f);
}

// The meter rises at once, falls by a fifth of the way each tick, keeps 24 entries, and has a signal from the first
// tick above 0.06 until a tick a second or more after the last such tick.
TEST(LevelMeter, SmoothsKeepsTwentyFourAndHoldsTheSignalASecond)
{
    LevelMeter meter;
    EXPECT_EQ(meter.history, QList<float>(24, 0.0f));
    for (int tick = 0; tick < 24; ++tick)
        meter.tick(1, tick / 30.0);
    EXPECT_EQ(meter.history, QList<float>(24, 1.0f));
    float expected = 1;
    for (int tick = 0; tick < 5; ++tick) {
        meter.tick(0, 1 + tick / 30.0);
        expected *= 0.8f;
        EXPECT_FLOAT_EQ(meter.smoothed, expected);
        EXPECT_FLOAT_EQ(meter.history.back(), expected);
        EXPECT_EQ(meter.history.size(), 24);
    }

    const struct {
        float level;
        double time;
        bool hasSignal;
    } ticks[] = {
        { 0.06f, 10.0, false }, // exactly 0.06 is no signal
        { 0.07f, 10.25, true },
        { 0.0f, 10.5, true }, // 0.056: below, but within the second
        { 0.0f, 11.0, true },
        { 0.0f, 11.25, false }, // a second after the last tick above
        { 0.5f, 11.5, true },
    };
    LevelMeter signal;
    for (const auto& row : ticks) {
        signal.tick(row.level, row.time);
        EXPECT_EQ(signal.hasSignal, row.hasSignal) << row.time;
    }
    signal.reset();
    EXPECT_FALSE(signal.hasSignal);
    EXPECT_EQ(signal.smoothed, 0);
    EXPECT_EQ(signal.history, QList<float>(24, 0.0f));
}
