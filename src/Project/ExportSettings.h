#pragma once

#include "Support/Json.h"
#include "Support/RawValues.h"

#include <QString>
#include <QtGlobal>

namespace tavrin {

// Which exporter runs.
enum class ExportFormat { video, gif };
// Output height of an MP4 export; `native` keeps the recording's own height.
enum class VideoQuality { p720, p1080, p1440, p2160, native };
// Video codec of an MP4 export.
enum class VideoCodec { h264, hevc };
// Bits-per-pixel budget of an MP4 export, from barely compressed to smallest.
enum class CompressionPreset { studio, social, web, webLow };
// Size preset of a GIF export: output width, frame rate and palette size together.
enum class GIFQuality { small, balanced, crisp };

// The raw values (stored in the preferences' JSON) and the cases in the order pickers list them.
inline constexpr RawValues<ExportFormat, 2> exportFormatValues {{"video", "gif"}};
inline constexpr RawValues<VideoQuality, 5> videoQualityValues {{"p720", "p1080", "p1440", "p2160", "native"}};
inline constexpr RawValues<VideoCodec, 2> videoCodecValues {{"h264", "hevc"}};
inline constexpr RawValues<CompressionPreset, 4> compressionPresetValues {{"studio", "social", "web", "webLow"}};
inline constexpr RawValues<GIFQuality, 3> gifQualityValues {{"small", "balanced", "crisp"}};

constexpr const auto& rawValues(ExportFormat) { return exportFormatValues; }
constexpr const auto& rawValues(VideoQuality) { return videoQualityValues; }
constexpr const auto& rawValues(VideoCodec) { return videoCodecValues; }
constexpr const auto& rawValues(CompressionPreset) { return compressionPresetValues; }
constexpr const auto& rawValues(GIFQuality) { return gifQualityValues; }

// What every view that offers a choice shows for it ("1080p", "HEVC — smaller file", "Web (Low)").
QString label(ExportFormat format);
QString label(VideoQuality quality);
QString label(VideoCodec codec);
QString label(CompressionPreset preset);
QString label(GIFQuality quality);

// The output height in pixels: 720, 1080, 1440 or 2160, or for `native` the recording's pixel height rounded to
// the nearest integer (halves away from zero) and at least 2. A height that is not finite counts as 2.
int outputHeight(VideoQuality quality, double recordingPixelHeight);

// The FFmpeg encoder of a codec ("libx264", "libx265") and the profile it is opened with; nullptr leaves the
// encoder's default profile. H.264 is High profile with the level chosen by the encoder.
const char* encoderName(VideoCodec codec);
const char* encoderProfile(VideoCodec codec);
// The share of the H.264 bitrate a codec needs for the same picture: 1.0 for H.264, 0.6 for HEVC.
double bitrateFactor(VideoCodec codec);

// Bits per pixel per frame: 0.2, 0.095, 0.055, 0.028.
double bitsPerPixel(CompressionPreset preset);
// The sentence shown with a preset, saying what it is good for.
QString description(CompressionPreset preset);

// GIF width in pixels (480, 720, 960), frames per second (12, 15, 20) and palette size (128, 200, 255).
int outputWidth(GIFQuality quality);
int frameRate(GIFQuality quality);
int paletteColors(GIFQuality quality);

inline constexpr qint64 kMinVideoBitrate = 2'000'000;
inline constexpr qint64 kMaxVideoBitrate = 80'000'000;

// The average bitrate of an MP4 export, in bits per second: codec factor × bits per pixel × width × height ×
// frame rate (the two factors multiplied first), limited to kMinVideoBitrate..kMaxVideoBitrate and truncated.
// Width and height are the output size already truncated to whole pixels.
qint64 videoBitrate(int width, int height, int frameRate, VideoCodec codec, CompressionPreset compression);

// A user's export choices, kept by the preferences as JSON and read by the MP4 and GIF exporters. Plain data:
// every field must be given on construction; defaultSettings() is what the preferences start with.
struct ExportSettings{
    ExportFormat format;
    VideoQuality videoQuality;     // MP4 only
    VideoCodec videoCodec;         // MP4 only
    qint64 videoFrameRate;         // MP4 only; wanted, not range-checked (see outputFrameRate())
    CompressionPreset compression; // MP4 only
    GIFQuality gifQuality;         // GIF only
    bool gifDithering;             // GIF only
    bool includeAudio;             // MP4 only; false: no audio track
    double systemAudioGain;        // linear factor on the captured system audio, 1 = unchanged
    double microphoneGain;         // linear factor on the captured microphone, 1 = unchanged

    ExportSettings(ExportFormat format, VideoQuality videoQuality, VideoCodec videoCodec, qint64 videoFrameRate,
        CompressionPreset compression, GIFQuality gifQuality, bool gifDithering, bool includeAudio,
        double systemAudioGain, double microphoneGain);

    // Field by field; gains compare as doubles (0.0 equals -0.0).
    bool operator==(const ExportSettings&) const = default;

    // Video at 1080p, H.264, 60 frames per second, social compression; balanced, dithered GIFs; audio on at
    // unchanged gains.
    static const ExportSettings& defaultSettings();

    // The frame rate an MP4 export is written at: videoFrameRate, lowered to the recording's own rate when that
    // is lower, and at least 1 (so 0 and negative stored rates give 1 frame per second).
    int outputFrameRate(int recordingFrameRate) const;

    // All ten keys are required: a missing or null key, a value of the wrong type or an unknown enumeration
    // string fails the whole read. Other keys are ignored; nothing is range-checked.
    static ExportSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

size_t qHash(const ExportSettings& settings, size_t seed = 0) noexcept;

} // namespace tavrin
