#pragma once

#include "Project/RecordingProject.h"

#include <QString>

#include <vector>

namespace tavrin::mp4test {

// A project in `folder` (created with its clips and audio folders) over a capture of `duration` seconds at
// `frameRate` fps and `size` pixels, with the initial edit. Writes no movie.
RecordingProject makeProject(const QString& folder, double duration, bool systemAudio, bool microphone,
    QSize size = QSize(64, 48), int frameRate = 30);

// A movie of `seconds` with a grey 64 × 48 picture at 30 fps and one 48 kHz stereo PCM tone stream per
// frequency, each at `amplitude` (peak).
void writeToneMovie(
    const QString& path, double seconds, const std::vector<double>& frequencies, double amplitude = 0.5);
// A mono 16-bit WAV file of sine tones one after another.
struct TonePiece {
    double frequency = 440;
    double seconds = 1;
};
void writeMonoWav(const QString& path, const std::vector<TonePiece>& pieces, double amplitude, int sampleRate);

// An earlier export at `path`, the bytes it holds ("(missing)" when there is no file), and every entry of a
// folder (hidden ones too) but the project bundles, so an export's temporary files show.
void writeEarlierExport(const QString& path);
QByteArray fileBytes(const QString& path);
QStringList entriesBesideProjects(const QString& folder);

// The types of a file's top-level boxes in file order ("ftyp", "moov", "mdat", ...).
QStringList topLevelBoxes(const QString& path);

// Stereo samples at 48 kHz.
struct Sound {
    std::vector<float> left;
    std::vector<float> right;
    double seconds() const { return double(left.size()) / 48000.0; }
};
// The first audio stream of a file, decoded by the ffmpeg command-line tool to 48 kHz stereo float.
Sound soundOfFile(const QString& path);

// Measures on [fromSeconds, toSeconds) of samples at 48 kHz (Hann window).
// The frequency with the most energy between 100 and 3000 Hz, to 1 Hz (over at most the first 0.5 s).
double peakFrequency(const std::vector<float>& samples, double fromSeconds, double toSeconds);
// The amplitude (peak) of the sine at a frequency.
double toneLevel(const std::vector<float>& samples, double frequency, double fromSeconds, double toSeconds);
// The root mean square.
double rms(const std::vector<float>& samples, double fromSeconds, double toSeconds);

} // namespace tavrin::mp4test
