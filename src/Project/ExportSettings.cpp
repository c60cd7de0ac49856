/*
 * Turns the export choices into the numbers, encoder names and texts they stand for, and stores a
 * full set of choices as JSON. Each enumeration has a constant table, and row() picks the entry by
 * the case's number, so the order of the rows must follow the order of the enumerators.
 * videoBitrate combines the codec's and the preset's table values with the picture size and limits
 * the result. ExportSettings holds the choices without checking ranges; outputFrameRate brings the
 * stored rate into a usable range when it is asked for.
 */
#include "Project/ExportSettings.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tavrin {

namespace {

// One row per case, in declaration order, so a row is found by the case's number.
struct VideoQualityRow {
    const char* label;
    int height; // 0: the recording's own
};
struct VideoCodecRow {
    const char* label;
    const char* encoder;
    // Null in the HEVC row, and encoderProfile passes it on unchanged, so a caller must test it
    // before reading it as a string.
    const char* profile;
    double bitrateFactor;
};
struct CompressionRow {
    const char* label;
    double bitsPerPixel;
    const char* description;
};
struct GifQualityRow {
    const char* label;
    int frameRate;
    int paletteColors;
};

constexpr std::array<const char*, 2> kFormatLabels{"Video", "GIF"};
// The 0 in the last row is what sends outputHeight on to the recording's height; a fixed height
// must therefore not be 0.
constexpr std::array<VideoQualityRow, 5> kVideoQualities{
    {{"720p", 720}, {"1080p", 1080}, {"1440p", 1440}, {"4K", 2160}, {"Native", 0}}};
constexpr std::array<VideoCodecRow, 2> kVideoCodecs{{
    {"H.264 \u2014 plays anywhere", "libx264", "high", 1.0},
    {"HEVC \u2014 smaller file", "libx265", nullptr, 0.6},
}};
constexpr std::array<CompressionRow, 4> kCompressions{{
    {"Studio", 0.2, "Barely compressed. Use it when the recording is going into another edit."},
    {"Social Media", 0.095,
     "Good for sharing on social media. Compression is noticeable if you look closely, and the platform will "
     "likely compress it again."},
    {"Web", 0.055, "Smaller files for embedding on a page. Fine detail softens."},
    {"Web (Low)", 0.028, "Smallest usable file. Text starts to smear."},
}};
constexpr std::array<GifQualityRow, 3> kGifQualities{{{"Small", 12, 128}, {"Balanced", 15, 200}, {"Crisp", 20, 255}}};

// These compare lengths only. Swapped rows still compile and give a case its neighbour's values,
// and raising an array's size without adding a row leaves a zero-filled one, with a null label.
static_assert(kFormatLabels.size() == exportFormatValues.names.size());
static_assert(kVideoQualities.size() == videoQualityValues.names.size());
static_assert(kVideoCodecs.size() == videoCodecValues.names.size());
static_assert(kCompressions.size() == compressionPresetValues.names.size());
static_assert(kGifQualities.size() == gifQualityValues.names.size());

// The index is not checked, so value must be a declared enumerator; an integer cast to the
// enumeration could read past the table.
template <class Table, class E>
const auto& row(const Table& table, E value)
{
    return table[static_cast<std::size_t>(value)];
}

} // namespace

QString label(ExportFormat format)
{
    return QString::fromUtf8(row(kFormatLabels, format));
}

QString label(VideoQuality quality)
{
    return QString::fromUtf8(row(kVideoQualities, quality).label);
}

QString label(VideoCodec codec)
{
    // The codec labels contain a dash outside ASCII, so they have to be decoded as UTF-8.
    return QString::fromUtf8(row(kVideoCodecs, codec).label);
}

QString label(CompressionPreset preset)
{
    return QString::fromUtf8(row(kCompressions, preset).label);
}

QString label(GIFQuality quality)
{
    return QString::fromUtf8(row(kGifQualities, quality).label);
}

int outputHeight(VideoQuality quality, double recordingPixelHeight)
{
    if (const int fixed = row(kVideoQualities, quality).height)
        return fixed;
    // The height comes from the project file: keep the conversion to int defined for any double.
    const double rounded = std::round(recordingPixelHeight);
    // The negated test also catches NaN, which fails each comparison. A height of 1079.5 gives
    // 1080, while 1.4 rounds to 1 and is raised to 2.
    if (!(rounded >= 2))
        return 2;
    return int(std::min(rounded, double(std::numeric_limits<int>::max())));
}

const char* encoderName(VideoCodec codec)
{
    return row(kVideoCodecs, codec).encoder;
}

const char* encoderProfile(VideoCodec codec)
{
    return row(kVideoCodecs, codec).profile;
}

double bitrateFactor(VideoCodec codec)
{
    return row(kVideoCodecs, codec).bitrateFactor;
}

double bitsPerPixel(CompressionPreset preset)
{
    return row(kCompressions, preset).bitsPerPixel;
}

QString description(CompressionPreset preset)
{
    return QString::fromUtf8(row(kCompressions, preset).description);
}

int outputWidth(GIFQuality quality)
{
    // Computed from the case's number instead of the table: balanced is 1, so 480 + 240 = 720. A
    // case inserted between the others would change the width of those after it.
    return 480 + 240 * int(quality);
}

int frameRate(GIFQuality quality)
{
    return row(kGifQualities, quality).frameRate;
}

int paletteColors(GIFQuality quality)
{
    return row(kGifQualities, quality).paletteColors;
}

// 1920 × 1080 at 60 frames with H.264 and the social preset gives about 11.8 million. 3840 × 2160
// at 60 with H.264 and studio would give about 99.5 million and is held at 80 million; 1280 × 720
// at 30 with HEVC and webLow comes to about 0.46 million and is raised to 2 million.
qint64 videoBitrate(int width, int height, int frameRate, VideoCodec codec, CompressionPreset compression)
{
    // Multiplying the pixel count in doubles is exact wherever an integer product would be, and cannot overflow.
    const double pixelsPerSecond = double(width) * double(height) * double(frameRate);
    // The two factors first: 0.6 * 0.095 * 124,416,000 lands just below 7,091,712 and must truncate to ...711.
    const double bitrate = (bitrateFactor(codec) * bitsPerPixel(compression)) * pixelsPerSecond;
    // A zero or negative size or frame rate ends here too and yields the minimum.
    if (!(bitrate > double(kMinVideoBitrate)))
        return kMinVideoBitrate;
    // Both limits are applied before the cast, so the value converted below fits a qint64.
    if (bitrate > double(kMaxVideoBitrate))
        return kMaxVideoBitrate;
    return qint64(bitrate);
}

// The arguments are positional, and neighbours share types: the two flags, and the two gains, can
// be swapped without a compile error. Callers must keep the order of the fields.
ExportSettings::ExportSettings(ExportFormat format, VideoQuality videoQuality, VideoCodec videoCodec,
    qint64 videoFrameRate, CompressionPreset compression, GIFQuality gifQuality, bool gifDithering, bool includeAudio,
    double systemAudioGain, double microphoneGain)
    : format(format)
    , videoQuality(videoQuality)
    , videoCodec(videoCodec)
    , videoFrameRate(videoFrameRate)
    , compression(compression)
    , gifQuality(gifQuality)
    , gifDithering(gifDithering)
    , includeAudio(includeAudio)
    , systemAudioGain(systemAudioGain)
    , microphoneGain(microphoneGain)
{
}

const ExportSettings& ExportSettings::defaultSettings()
{
    // Built on the first call, which C++ makes thread-safe for a local static, and kept until the
    // program ends, so the returned reference can be held.
    static const ExportSettings settings{ExportFormat::video, VideoQuality::p1080, VideoCodec::h264, 60,
        CompressionPreset::social, GIFQuality::balanced, true, true, 1.0, 1.0};
    return settings;
}

int ExportSettings::outputFrameRate(int recordingFrameRate) const
{
    // The comparison runs in 64 bits because the stored rate may not fit an int; once limited by
    // the recording's rate and by 1, it does. A recording at 30 with 60 wanted gives 30, and a
    // stored 0 gives 1.
    return int(std::max<qint64>(1, std::min<qint64>(recordingFrameRate, videoFrameRate)));
}

ExportSettings ExportSettings::fromJson(const JsonReader& reader)
{
    // Braced initialisation reads the keys in field order, so the first missing key is the one reported.
    return ExportSettings{reader.get<ExportFormat>("format"), reader.get<VideoQuality>("videoQuality"),
        reader.get<VideoCodec>("videoCodec"), reader.get<qint64>("videoFrameRate"),
        reader.get<CompressionPreset>("compression"), reader.get<GIFQuality>("gifQuality"),
        reader.get<bool>("gifDithering"), reader.get<bool>("includeAudio"), reader.get<double>("systemAudioGain"),
        reader.get<double>("microphoneGain")};
}

// Each key here must match one in fromJson, which requires all of them: a key renamed or dropped
// on one side makes saved settings unreadable. Enumerations are written as their raw values, so
// the labels can change without touching stored data.
QJsonValue ExportSettings::toJson() const
{
    return QJsonObject{{"format", json::encode(format)}, {"videoQuality", json::encode(videoQuality)},
        {"videoCodec", json::encode(videoCodec)}, {"videoFrameRate", videoFrameRate},
        {"compression", json::encode(compression)}, {"gifQuality", json::encode(gifQuality)},
        {"gifDithering", gifDithering}, {"includeAudio", includeAudio}, {"systemAudioGain", systemAudioGain},
        {"microphoneGain", microphoneGain}};
}

// A new field joins the defaulted operator== by itself but has to be added here by hand. Without
// it equal settings still hash alike, but settings that differ only in that field collide.
size_t qHash(const ExportSettings& s, size_t seed) noexcept
{
    // Adding 0.0 turns -0.0 into 0.0, which compares equal and so must hash alike.
    return qHashMulti(seed, int(s.format), int(s.videoQuality), int(s.videoCodec), s.videoFrameRate, int(s.compression),
        int(s.gifQuality), s.gifDithering, s.includeAudio, s.systemAudioGain + 0.0, s.microphoneGain + 0.0);
}

} // namespace tavrin
