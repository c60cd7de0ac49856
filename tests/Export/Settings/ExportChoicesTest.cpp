// The choices of the export settings as pickers show them: raw values, labels, the values each choice sets, and
// the bitrate an MP4 export derives from them.

#include "Project/ExportSettings.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

using namespace tavrin;

namespace {

// Each table lists every case in picker order; the raw value must read back as that case.
template <class E, std::size_t N>
void expectCasesInOrder(const RawValues<E, N>& values, const std::vector<const char*>& raws)
{
    // An assertion rather than an expectation, because the loop indexes raws up to N and a shorter
    // list would be read past its end. A failure leaves this helper only; the calling test goes
    // on.
    ASSERT_EQ(raws.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        const E value = values.cases()[i];
        EXPECT_EQ(toString(value), QLatin1String(raws[i]));
        // Starts as the enumerator with value zero. For that case the comparison below would hold
        // even if nothing were written, which is why the returned true is checked as well.
        E parsed {};
        EXPECT_TRUE(fromString(QLatin1String(raws[i]), parsed));
        EXPECT_EQ(parsed, value);
    }
}

// profile_idc of the first H.264 sequence parameter set (NAL type 7) in Annex B bytes; -1 when there is none.
int h264ProfileIdc(const uint8_t* bytes, int size)
{
    // The bound keeps bytes[i + 4] inside the buffer, so a null pointer with size 0 is not read. A
    // four-byte start code is caught one step later by the same three-byte pattern: in 00 00 00 01
    // 67 64 the match is at i = 1, 0x67 & 0x1f is 7, and the next byte, 0x64, gives 100.
    for (int i = 0; i + 4 < size; ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0x1f) == 7)
            return bytes[i + 4];
    }
    // A byte cannot be -1, so the result cannot be mistaken for a profile.
    return -1;
}

} // namespace

TEST(ExportChoices, FormatsAndVideoQualities)
{
    expectCasesInOrder(exportFormatValues, {"video", "gif"});
    EXPECT_EQ(label(ExportFormat::video), "Video");
    EXPECT_EQ(label(ExportFormat::gif), "GIF");

    expectCasesInOrder(videoQualityValues, {"p720", "p1080", "p1440", "p2160", "native"});
    struct Case {
        VideoQuality quality;
        const char* label;
        int height; // whatever the recording's height
    };
    // Native is left out because its height follows the recording: its label is checked after the
    // loop and its heights in the next test.
    const Case cases[] = {{VideoQuality::p720, "720p", 720}, {VideoQuality::p1080, "1080p", 1080},
        {VideoQuality::p1440, "1440p", 1440}, {VideoQuality::p2160, "4K", 2160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(label(c.quality), c.label);
        // Tiny, ordinary and large recordings: the fixed qualities ignore the argument, so 720p
        // gives 720 even for a height of 1.2.
        for (double recorded : {1.2, 1080.0, 3024.0})
            EXPECT_EQ(outputHeight(c.quality, recorded), c.height);
    }
    EXPECT_EQ(label(VideoQuality::native), "Native");
}

TEST(ExportChoices, NativeHeightRoundsTheRecordingsHeight)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // Halves round up: 1080.5 gives 1081 and 2.5 gives 3, where rounding halves to even would give
    // 1080 and 2. The result is never below 2, so 1.2 rounds to 1 and is then raised. Casting NaN,
    // an infinity or any double beyond int is undefined in C++, so such heights have to be caught
    // before the conversion.
    const std::pair<double, int> cases[] = {
        {1080, 1080},
        {1079.5, 1080},
        {1080.49, 1080},
        {1080.5, 1081},
        {1964.0, 1964},
        {1.2, 2},
        {2.5, 3},
        {1.5, 2},
        {0, 2},
        {-1080, 2},
        // Heights a damaged project file might hold.
        {std::nan(""), 2},
        {-infinity, 2},
        {infinity, std::numeric_limits<int>::max()},
    };
    for (const auto& [recorded, height] : cases) {
        SCOPED_TRACE(recorded);
        EXPECT_EQ(outputHeight(VideoQuality::native, recorded), height);
    }
}

TEST(ExportChoices, CodecsNameInstalledEncoders)
{
    expectCasesInOrder(videoCodecValues, {"h264", "hevc"});
    EXPECT_EQ(label(VideoCodec::h264), QString::fromUtf8("H.264 — plays anywhere"));
    EXPECT_EQ(label(VideoCodec::hevc), QString::fromUtf8("HEVC — smaller file"));
    EXPECT_EQ(bitrateFactor(VideoCodec::h264), 1.0);
    EXPECT_EQ(bitrateFactor(VideoCodec::hevc), 0.6);

    // Each encoder exists in the installed FFmpeg, makes its codec, and opens with the profile it is given.
    const std::pair<VideoCodec, AVCodecID> codecs[]
        = {{VideoCodec::h264, AV_CODEC_ID_H264}, {VideoCodec::hevc, AV_CODEC_ID_HEVC}};
    for (const auto& [codec, id] : codecs) {
        SCOPED_TRACE(encoderName(codec));
        const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName(codec));
        // The lookup returns null when the FFmpeg build lacks the encoder, and the lines below
        // dereference it, so the test has to stop here.
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->id, id);

        // The deleter lets a failed assertion further down return without leaking the context.
        // avcodec_free_context wants the address of a pointer, which it sets to null; here that is
        // the lambda's own copy.
        std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
            avcodec_alloc_context3(encoder), [](AVCodecContext* c) { avcodec_free_context(&c); });
        ASSERT_NE(context, nullptr);
        context->width = 64;
        context->height = 64;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = {1, 30};
        // 64 × 64 × 30 × 0.095 is about 11,673 bits per second, so both codecs open with the lower
        // limit of 2,000,000.
        context->bit_rate = videoBitrate(64, 64, 30, codec, CompressionPreset::social);
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // parameter sets in extradata, as MP4 wants them
        // A null profile means the encoder's own default is kept. The profile is a private option
        // of the encoder, so it goes to priv_data and must be set before the codec is opened.
        if (const char* profile = encoderProfile(codec)) {
            ASSERT_GE(av_opt_set(context->priv_data, "profile", profile, 0), 0);
        }
        // May stay null, as it does for H.264. avcodec_open2 takes out the entries it uses and
        // leaves the others in the dictionary, so it still has to be freed afterwards.
        AVDictionary* options = nullptr;
        if (codec == VideoCodec::hevc)
            av_dict_set(&options, "x265-params", "log-level=error", 0);
        // Only an expectation, so that the dictionary below is freed even when opening fails.
        EXPECT_EQ(avcodec_open2(context.get(), encoder, &options), 0);
        av_dict_free(&options);
        if (codec == VideoCodec::h264) {
            // The global header flag makes the encoder put its parameter sets into extradata while
            // opening, so the profile can be read without encoding a frame. Were extradata empty,
            // the helper would return -1 and this would fail.
            EXPECT_EQ(h264ProfileIdc(context->extradata, context->extradata_size), 100) << "High profile";
        }
    }
}

TEST(ExportChoices, CompressionPresets)
{
    expectCasesInOrder(compressionPresetValues, {"studio", "social", "web", "webLow"});
    struct Case {
        CompressionPreset preset;
        const char* label;
        double bitsPerPixel;
        const char* description;
    };
    const Case cases[] = {
        {CompressionPreset::studio, "Studio", 0.2,
            "Barely compressed. Use it when the recording is going into another edit."},
        {CompressionPreset::social, "Social Media", 0.095,
            "Good for sharing on social media. Compression is noticeable if you look closely, and the platform will "
            "likely compress it again."},
        {CompressionPreset::web, "Web", 0.055, "Smaller files for embedding on a page. Fine detail softens."},
        {CompressionPreset::webLow, "Web (Low)", 0.028, "Smallest usable file. Text starts to smear."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(label(c.preset), c.label);
        // Compared exactly, not within a tolerance: the bitrate is truncated to a whole number, so
        // a change in the last digit of a factor can move it by one.
        EXPECT_EQ(bitsPerPixel(c.preset), c.bitsPerPixel);
        EXPECT_EQ(description(c.preset), c.description);
    }
}

TEST(ExportChoices, GifQualitiesSetWidthRateAndPalette)
{
    expectCasesInOrder(gifQualityValues, {"small", "balanced", "crisp"});
    struct Case {
        GIFQuality quality;
        const char* label;
        int width;
        int frameRate;
        int colors;
    };
    // The largest palette, 255, stays within the 256 entries a GIF colour table can hold.
    const Case cases[] = {{GIFQuality::small, "Small", 480, 12, 128}, {GIFQuality::balanced, "Balanced", 720, 15, 200},
        {GIFQuality::crisp, "Crisp", 960, 20, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(label(c.quality), c.label);
        EXPECT_EQ(outputWidth(c.quality), c.width);
        EXPECT_EQ(frameRate(c.quality), c.frameRate);
        EXPECT_EQ(paletteColors(c.quality), c.colors);
    }
}

TEST(ExportChoices, UnknownRawValuesNameNoCase)
{
    // Labels, other spellings and neighbours' values are not raw values; a failed read leaves the value alone.
    for (const char* raw : {"Video", "GIF", "mp4", "", " video"}) {
        // Starts as gif so that wrongly accepting "Video" or " video" would also show as a changed
        // value. Accepting "GIF" would not change it, and is caught by the returned value.
        ExportFormat format = ExportFormat::gif;
        EXPECT_FALSE(fromString(QLatin1String(raw), format)) << raw;
        EXPECT_EQ(format, ExportFormat::gif);
    }
    // Raw values match exactly: "P1080" fails on case, "p2160 " on its trailing space, and "720p"
    // and "4K" are labels.
    for (const char* raw : {"720p", "4K", "P1080", "p2160 ", "Native", "p480"}) {
        VideoQuality quality = VideoQuality::p720;
        EXPECT_FALSE(fromString(QLatin1String(raw), quality)) << raw;
    }
    for (const char* raw : {"H.264", "H264", "hvc1", "h265"}) {
        VideoCodec codec = VideoCodec::h264;
        EXPECT_FALSE(fromString(QLatin1String(raw), codec)) << raw;
    }
    for (const char* raw : {"Studio", "weblow", "web_low", "webLow "}) {
        CompressionPreset preset = CompressionPreset::web;
        EXPECT_FALSE(fromString(QLatin1String(raw), preset)) << raw;
    }
    for (const char* raw : {"Small", "large", "medium"}) {
        GIFQuality quality = GIFQuality::crisp;
        EXPECT_FALSE(fromString(QLatin1String(raw), quality)) << raw;
    }
}

TEST(ExportChoices, BitrateFollowsSizeRateCodecAndCompression)
{
    // The expected rate is width × height × frame rate × codec factor × bits per pixel, truncated
    // and then held between 2,000,000 and 80,000,000. For 1080p60 that is 124,416,000 pixels a
    // second, and × 0.095 gives 11,819,520. A zero or negative product ends at the lower limit.
    struct Case {
        const char* name;
        int width;
        int height;
        int frameRate;
        VideoCodec codec;
        CompressionPreset compression;
        qint64 bitrate;
    };
    // Two such sides multiplied still fit into 64 bits, but the third factor takes the product to
    // about 9.9e27, so whole-number arithmetic would wrap around before the upper limit could
    // apply.
    constexpr int big = std::numeric_limits<int>::max();
    const Case cases[] = {
        {"1080p60 social H.264", 1920, 1080, 60, VideoCodec::h264, CompressionPreset::social, 11'819'520},
        // 0.6 × 0.095 first, then × 124,416,000: just below 7,091,712, truncated.
        {"1080p60 social HEVC", 1920, 1080, 60, VideoCodec::hevc, CompressionPreset::social, 7'091'711},
        {"1080p30 social H.264", 1920, 1080, 30, VideoCodec::h264, CompressionPreset::social, 5'909'760},
        {"fraction truncated", 1920, 1080, 60, VideoCodec::hevc, CompressionPreset::webLow, 2'090'188},
        {"1440p24 web low H.264", 2560, 1440, 24, VideoCodec::h264, CompressionPreset::webLow, 2'477'260},
        {"1440p60 web HEVC", 2560, 1440, 60, VideoCodec::hevc, CompressionPreset::web, 7'299'072},
        {"4K30 studio HEVC", 3840, 2160, 30, VideoCodec::hevc, CompressionPreset::studio, 29'859'840},
        // The cap.
        {"4K60 studio H.264", 3840, 2160, 60, VideoCodec::h264, CompressionPreset::studio, 80'000'000},
        {"exactly the cap", 20000, 20000, 1, VideoCodec::h264, CompressionPreset::studio, 80'000'000},
        {"huge sizes do not overflow", big, big, big, VideoCodec::hevc, CompressionPreset::webLow, 80'000'000},
        // The floor.
        {"720p30 web H.264", 1280, 720, 30, VideoCodec::h264, CompressionPreset::web, 2'000'000},
        {"exactly the floor", 1000, 1000, 10, VideoCodec::h264, CompressionPreset::studio, 2'000'000},
        {"just above the floor", 2'000'001, 5, 1, VideoCodec::h264, CompressionPreset::studio, 2'000'001},
        {"one frame per second", 1920, 1080, 1, VideoCodec::h264, CompressionPreset::studio, 2'000'000},
        {"empty frame", 0, 1080, 60, VideoCodec::h264, CompressionPreset::studio, 2'000'000},
        {"negative rate", 1920, 1080, -60, VideoCodec::h264, CompressionPreset::studio, 2'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(videoBitrate(c.width, c.height, c.frameRate, c.codec, c.compression), c.bitrate);
    }
}
