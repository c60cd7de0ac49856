/*
 * Builds small projects, tone movies and WAV files for the sound tests and measures what comes out
 * of them. Decoded files become two float channels at 48 kHz, the rate on which the measuring
 * functions base their times and frequencies. Pitch and level share one path: a time span is cut
 * out, weighted with a Hann window and tested for a single frequency. The file helpers list folder
 * entries, bytes and MP4 boxes, so that tests can check what an export left on disk.
 */
#include "SoundTestKit.h"

#include "Platform/Media/MediaTestSupport.h"
#include "Platform/Media/SyntheticMovie.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tavrin::mp4test {
namespace {

// Samples at any other rate would be measured at the wrong times and frequencies.
constexpr double kRate = 48000;

std::size_t sampleIndex(double seconds, std::size_t size)
{
    // Rounds to the nearest sample and clamps to the range from 0 to size, so a span reaching past
    // the end gets shorter or empty instead of reading outside the samples. For example, 0.7 s is
    // index 33600.
    return std::min(size, std::size_t(std::max(0.0, std::round(seconds * kRate))));
}

// The span's samples times a Hann window.
std::vector<double> windowed(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    const std::size_t n = to > from ? to - from : 0;
    std::vector<double> values(n);
    // The window fades both ends to zero, so a tone cut off in mid-cycle spills little into other
    // frequencies. Taking at least 2 for the length keeps the divisor from being zero for a single
    // sample.
    for (std::size_t i = 0; i < n; ++i)
        values[i] = (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(std::max<std::size_t>(n, 2) - 1)))
            * samples[from + i];
    return values;
}

// |X(f)| of windowed samples by Goertzel's recurrence, scaled so a sine of amplitude A gives A.
double amplitudeAt(const std::vector<double>& values, double frequency)
{
    // The scaling below divides by the length minus one, so shorter input counts as silence.
    if (values.size() < 2)
        return 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / kRate);
    double s1 = 0;
    double s2 = 0;
    for (const double value : values) {
        const double s0 = value + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude A sums to A / 2 times the window's sum, which is A * (n - 1) / 4. With n
    // = 24001 and A = 0.5 that is 3000, and 4 * 3000 / 24000 gives 0.5 back. Rounding can push the
    // power just below zero, hence the max.
    return 4 * std::sqrt(std::max(power, 0.0)) / double(values.size() - 1); // the Hann window sums to (n - 1) / 2
}

} // namespace

// Creates the folders and the description in memory, but no capture file. The caller writes that,
// with sound tracks that match the two audio flags.
RecordingProject makeProject(
    const QString& folder, double duration, bool systemAudio, bool microphone, QSize size, int frameRate)
{
    QDir().mkpath(folder);
    QDir(folder).mkpath(QString::fromLatin1(RecordingProject::clipsFolder));
    QDir(folder).mkpath(QString::fromLatin1(RecordingProject::audioFolder));
    RecordingProject project;
    project.url = folder;
    project.metadata.createdAt = QDateTime::currentDateTimeUtc();
    project.metadata.duration = duration;
    project.metadata.pixelSize = QSizeF(size);
    project.metadata.pointSize = QSizeF(size);
    project.metadata.frameRate = frameRate;
    project.metadata.hasSystemAudio = systemAudio;
    project.metadata.hasMicrophone = microphone;
    project.edits = EditState::initial(duration);
    return project;
}

void writeToneMovie(const QString& path, double seconds, const std::vector<double>& frequencies, double amplitude)
{
    SyntheticMovie movie;
    movie.frameRate = AVRational { 30, 1 };
    // The length is held in whole frames, so it is rounded to the nearest 1/30 s.
    movie.frameCount = int(std::lround(seconds * 30));
    movie.paintFrame = [size = movie.size](int) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    };
    // Each frequency becomes a track of its own, in the order given. Float PCM avoids the level
    // changes of a lossy codec, so that deviations point to the mixing.
    for (double frequency : frequencies)
        movie.tones.push_back({ frequency, amplitude, SyntheticMovie::AudioCodec::PcmFloat });
    movie.write(path);
}

void writeMonoWav(const QString& path, const std::vector<TonePiece>& pieces, double amplitude, int sampleRate)
{
    std::vector<qint16> samples;
    // The phase runs on from piece to piece. Restarting it would put a jump at the join, a click
    // that spreads over many frequencies. The amplitude must not exceed 1, or the 16-bit samples
    // overflow.
    double phase = 0;
    for (const TonePiece& piece : pieces) {
        for (long i = 0, n = std::lround(piece.seconds * sampleRate); i < n; ++i) {
            samples.push_back(qint16(std::lround(32767 * amplitude * std::sin(phase))));
            phase += 2 * std::numbers::pi * piece.frequency / sampleRate;
        }
    }
    const auto bytes = quint32(samples.size() * 2);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the WAV file");
    QDataStream out(&file);
    // WAV numbers are little-endian, while QDataStream writes big-endian by default. The tags go
    // out as raw data because the stream operator would put a length before them.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36, plus the samples.
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (const qint16 sample : samples)
        out << sample;
}

void writeEarlierExport(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("an earlier export") < 0)
        throw std::runtime_error("cannot write the earlier export");
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // The marker text makes a missing file differ from an empty one and readable in a failed
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList entriesBesideProjects(const QString& folder)
{
    // Hidden entries are included so that a temporary file with a leading dot is not overlooked.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".tavrin")); });
    return names;
}

QStringList topLevelBoxes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList types;
    qint64 at = 0;
    // Hops from header to header without reading the contents. A box starts with a 32-bit
    // big-endian size and a four-letter type; size 1 means that a 64-bit size follows. A size
    // below 8, including 0 for "up to the end of the file", ends the walk after its type is
    // listed, as adding it could loop forever.
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray header = file.read(16);
        quint64 size = qFromBigEndian<quint32>(header.constData());
        if (size == 1 && header.size() == 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        types << QString::fromLatin1(header.mid(4, 4));
        if (size < 8)
            break;
        at += qint64(size);
    }
    return types;
}

Sound soundOfFile(const QString& path)
{
    QTemporaryDir folder;
    const QString raw = folder.filePath(QStringLiteral("sound.f32"));
    const int status = test::runFfmpeg({ QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                                           QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"),
                                           QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le") },
        raw);
    if (status != 0)
        throw std::runtime_error("ffmpeg could not decode the sound");
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no decoded sound");
    const QByteArray bytes = file.readAll();
    const auto* values = reinterpret_cast<const float*>(bytes.constData());
    // Left and right samples alternate, 8 bytes for a pair; an incomplete pair at the end is
    // dropped.
    const std::size_t frames = std::size_t(bytes.size()) / (2 * sizeof(float));
    Sound sound;
    sound.left.resize(frames);
    sound.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        sound.left[i] = values[2 * i];
        sound.right[i] = values[2 * i + 1];
    }
    return sound;
}

double peakFrequency(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    // Half a second is enough to tell apart tones a few hertz from each other, and the limit
    // bounds the cost, since every one of the 2901 candidate frequencies runs over the whole span.
    toSeconds = std::min(toSeconds, fromSeconds + 0.5);
    const std::vector<double> values
        = windowed(samples, sampleIndex(fromSeconds, samples.size()), sampleIndex(toSeconds, samples.size()));
    double best = 0;
    // Starting below zero lets the first candidate win even in silence, so a silent or empty span
    // returns 100, not 0.
    double bestLevel = -1;
    for (int frequency = 100; frequency <= 3000; ++frequency) {
        const double level = amplitudeAt(values, frequency);
        if (level > bestLevel) {
            bestLevel = level;
            best = frequency;
        }
    }
    return best;
}

double toneLevel(const std::vector<float>& samples, double frequency, double fromSeconds, double toSeconds)
{
    return amplitudeAt(
        windowed(samples, sampleIndex(fromSeconds, samples.size()), sampleIndex(toSeconds, samples.size())), frequency);
}

double rms(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const std::size_t from = sampleIndex(fromSeconds, samples.size());
    const std::size_t to = sampleIndex(toSeconds, samples.size());
    // An empty span reads as silence, so a test expecting 0 should also check that the sound is
    // long enough to cover the span.
    if (to <= from)
        return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace tavrin::mp4test
