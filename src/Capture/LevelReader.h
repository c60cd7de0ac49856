#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <mutex>

namespace tavrin {

// The live level of a microphone, from 0 (−50 dBFS and quieter) to 1 (0 dBFS), linear in decibels between:
// each buffer of sound sets it from its loudest channel's average power. Written by the thread that receives the
// sound, read by the meter's tick; every access takes the lock.
class LevelReader {
public:
    // The level of an average power in dBFS: (power + 50) / 50 within 0 and 1; not a number gives 0.
    static float levelOfPower(double decibels);
    // The loudest channel's average power, in dBFS, of interleaved samples in format (8-bit unsigned, 16- and
    // 32-bit signed, or float); −infinity for silence or an empty buffer.
    static double loudestPower(const QByteArray& samples, const QAudioFormat& format);

    // Sets the level from one buffer; a buffer without a whole frame leaves it unchanged.
    void read(const QByteArray& samples, const QAudioFormat& format);
    void setLevel(float level);
    float level() const;

private:
    mutable std::mutex m_lock;
    float m_level = 0; // guarded by m_lock
};

} // namespace tavrin
