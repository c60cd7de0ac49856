/*
 * Sends settings values through JSON and back, and checks that a blob with a missing key, a null,
 * an unknown case or a wrong type is refused as a whole with a sentence naming the place. Good
 * values come from the defaults or from a value that differs from them in every field; bad blobs
 * are a good object with one key edited, so the error can only concern that key. Numbers are
 * decoded without limits, and the frame rate is limited later, by outputFrameRate. Equality and
 * hashing are checked field by field, since both must cover the same fields.
 */
#include "Project/ExportSettings.h"
#include "TestSupport/Printers.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

using namespace tavrin;

namespace tavrin {
// Failures show a settings value as its JSON.
static void PrintTo(const ExportSettings& settings, std::ostream* out)
{
    *out << json::toCompactBytes(settings.toJson()).toStdString();
}
} // namespace tavrin

namespace {

// Every field differs from the default.
ExportSettings everyFieldChanged()
{
    // The values are matched to the fields by position, so this list has to follow the order in
    // which the fields are declared. The two gains differ from each other so that a mix-up between
    // them shows.
    return {ExportFormat::gif, VideoQuality::native, VideoCodec::hevc, 24, CompressionPreset::webLow, GIFQuality::crisp,
        false, false, 0.25, 1.5};
}

// Takes the object by value, so the caller's copy stays whole for the next edit. No value removes
// the key, while a default QJsonValue inserts a JSON null: two different kinds of damage with
// different error sentences.
QJsonObject withKey(QJsonObject object, const QString& key, const std::optional<QJsonValue>& value)
{
    if (value)
        object.insert(key, *value);
    else
        object.remove(key);
    return object;
}

ExportSettings decoded(const QByteArray& bytes)
{
    return json::decode<ExportSettings>(bytes);
}

// The reader's sentence when the bytes do not decode, nothing when they do.
std::optional<QString> decodeError(const QJsonValue& value)
{
    try {
        // Goes through bytes rather than handing over the value, so parsing is covered too. Any
        // exception other than JsonError escapes and fails the test.
        decoded(json::toBytes(value));
    } catch (const JsonError& error) {
        return error.message();
    }
    // Never equal to a sentence, so a blob that decodes against expectation fails the comparison
    // in the caller.
    return std::nullopt;
}

} // namespace

// The fields are checked one by one first, so a changed default is named directly. The blob is
// then compared byte for byte, which also catches a renamed or additional key. A gain of 1.0 is
// written as 1, so the decoder has to accept a whole number for a gain.
TEST(ExportSettings, DefaultIsWrittenAsTheTenKeys)
{
    const ExportSettings& settings = ExportSettings::defaultSettings();
    EXPECT_EQ(settings.format, ExportFormat::video);
    EXPECT_EQ(settings.videoQuality, VideoQuality::p1080);
    EXPECT_EQ(settings.videoCodec, VideoCodec::h264);
    EXPECT_EQ(settings.videoFrameRate, 60);
    EXPECT_EQ(settings.compression, CompressionPreset::social);
    EXPECT_EQ(settings.gifQuality, GIFQuality::balanced);
    EXPECT_TRUE(settings.gifDithering);
    EXPECT_TRUE(settings.includeAudio);
    EXPECT_EQ(settings.systemAudioGain, 1.0);
    EXPECT_EQ(settings.microphoneGain, 1.0);
    // The blob the preferences store: raw-value strings, a whole frame rate, Booleans, numbers; sorted keys.
    EXPECT_EQ(json::toCompactBytes(settings.toJson()),
        QByteArray(R"({"compression":"social","format":"video","gifDithering":true,"gifQuality":"balanced",)"
                   R"("includeAudio":true,"microphoneGain":1,"systemAudioGain":1,"videoCodec":"h264",)"
                   R"("videoFrameRate":60,"videoQuality":"p1080"})"));
}

TEST(ExportSettings, DecodesAStoredBlobAsWrittenAndRoundTrips)
{
    // Unlisted keys are ignored; nothing is range-checked.
    const QByteArray blob = R"({"format": "gif", "videoQuality": "native", "videoCodec": "hevc",
        "videoFrameRate": 24, "compression": "webLow", "gifQuality": "crisp", "gifDithering": false,
        "includeAudio": false, "systemAudioGain": 0.25, "microphoneGain": 1.5, "version": 2, "format2": "x"})";
    EXPECT_EQ(decoded(blob), everyFieldChanged());

    // Builds a variant with one more change on top of everyFieldChanged. As that value shares
    // nothing with the defaults, a field that decoding left at its default would show up as a
    // difference.
    auto with = [](std::function<void(ExportSettings&)> change) {
        ExportSettings s = everyFieldChanged();
        change(s);
        return s;
    };
    // The fractional gain, 0.1 + 0.2, is 0.30000000000000004 as a double, so it survives only if
    // numbers are written with enough digits to read back the same value.
    const std::pair<const char*, ExportSettings> cases[] = {
        {"default", ExportSettings::defaultSettings()},
        {"every field changed", everyFieldChanged()},
        // A gain of 0 silences its channel; one above the slider's 1.5 is kept as it is.
        {"silent system audio", with([](ExportSettings& s) { s.systemAudioGain = 0; })},
        {"loud microphone", with([](ExportSettings& s) { s.microphoneGain = 3.75; })},
        {"fractional gain", with([](ExportSettings& s) { s.microphoneGain = 0.1 + 0.2; })},
        {"frame rate 0", with([](ExportSettings& s) { s.videoFrameRate = 0; })},
        {"frame rate -5", with([](ExportSettings& s) { s.videoFrameRate = -5; })},
        {"frame rate 240", with([](ExportSettings& s) { s.videoFrameRate = 240; })},
    };
    for (const auto& [name, settings] : cases) {
        SCOPED_TRACE(name);
        const QJsonObject written = settings.toJson().toObject();
        // Kept in a variable because both iterators below must come from one list; two calls of
        // keys() would give two separate lists.
        const QStringList keys = written.keys();
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
            (QSet<QString>{"format", "videoQuality", "videoCodec", "videoFrameRate", "compression", "gifQuality",
                "gifDithering", "includeAudio", "systemAudioGain", "microphoneGain"}));
        EXPECT_EQ(decoded(json::toBytes(written)), settings);
        // The compact form is what the preferences hold, so both ways of writing have to decode to
        // the same value.
        EXPECT_EQ(decoded(json::toCompactBytes(written)), settings);
    }
}

TEST(ExportSettings, EveryKeyIsRequired)
{
    const QJsonObject written = everyFieldChanged().toJson().toObject();
    // Each round edits the complete object anew, so exactly one key is missing or null and the
    // sentence cannot be about another.
    for (const QString& key : written.keys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(decodeError(withKey(written, key, std::nullopt)),
            QStringLiteral("The key \u201c%1\u201d is missing at the top level.").arg(key));
        EXPECT_EQ(decodeError(withKey(written, key, QJsonValue())),
            QStringLiteral("Expected a value but found null at %1.").arg(key));
    }
    // The blob the preferences most often meet: one written before the microphone had a gain of its own.
    EXPECT_THROW(decoded(R"({"format": "video", "videoQuality": "p1080", "videoCodec": "h264",
        "videoFrameRate": 60, "compression": "social", "gifQuality": "balanced", "gifDithering": true,
        "includeAudio": true, "systemAudioGain": 1.0})"),
        JsonError);
    // An object without keys and a value that is no object at all both throw; neither falls back
    // to the defaults.
    EXPECT_THROW(decoded("{}"), JsonError);
    EXPECT_THROW(decoded("[]"), JsonError);
}

TEST(ExportSettings, UnknownCasesAndWrongTypesFailTheWholeBlob)
{
    struct Case {
        const char* key;
        QJsonValue value;
        const char* message;
    };
    // Nothing is converted to fit: 29.97 is not rounded to a frame rate, "60" is not read as a
    // number, and 1 is not taken for true. An empty string is an unknown case, not a request for
    // the default.
    const Case cases[] = {
        {"videoQuality", "p480", "Unknown value \u201cp480\u201d at videoQuality."},
        {"videoQuality", "1080p", "Unknown value \u201c1080p\u201d at videoQuality."}, // a label, not a raw value
        {"compression", "low", "Unknown value \u201clow\u201d at compression."},
        {"compression", "weblow", "Unknown value \u201cweblow\u201d at compression."}, // raw values are exact
        {"format", "mp4", "Unknown value \u201cmp4\u201d at format."},
        {"videoCodec", "H264", "Unknown value \u201cH264\u201d at videoCodec."},
        {"gifQuality", "", "Unknown value \u201c\u201d at gifQuality."},
        {"gifQuality", 1, "Expected a string at gifQuality."},
        {"videoFrameRate", 29.97, "Expected a whole number at videoFrameRate."},
        {"videoFrameRate", "60", "Expected a number at videoFrameRate."},
        {"gifDithering", "true", "Expected true or false at gifDithering."},
        {"includeAudio", 1, "Expected true or false at includeAudio."},
        {"systemAudioGain", "1", "Expected a number at systemAudioGain."},
        {"microphoneGain", QJsonArray {1}, "Expected a number at microphoneGain."},
    };
    const QJsonObject written = ExportSettings::defaultSettings().toJson().toObject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The expected sentences contain curly quotation marks, which take several bytes each in
        // UTF-8 and would be split into separate characters if read as Latin-1.
        EXPECT_EQ(decodeError(withKey(written, c.key, c.value)), QString::fromUtf8(c.message));
    }
}

TEST(ExportSettings, StoredFrameRateIsLimitedOnlyWhenExporting)
{
    struct Case {
        qint64 stored;
        int recordingRate;
        int written;
    };
    // The rate written is the smaller of the stored and the recorded one, but at least 1: 60
    // stored at 30 recorded gives 30, and 0 gives 1. The lower limit wins when the recorded rate
    // is itself 0 or negative, a case in which std::clamp would be undefined because its bounds
    // are reversed. The low 32 bits of 2^40 are all zero, so cutting it to int before comparing
    // would give 1 instead of 60.
    const Case cases[] = {
        {60, 60, 60},
        {60, 30, 30},
        {30, 60, 30},
        {24, 30, 24},
        {0, 30, 1},
        {-5, 30, 1},
        {60, 0, 1},
        {60, -30, 1},
        {240, 120, 120},
        // A stored rate far beyond int never wraps around.
        {qint64(1) << 40, 60, 60},
        {-(qint64(1) << 40), 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " fps stored, recorded at " << c.recordingRate);
        ExportSettings settings = ExportSettings::defaultSettings();
        settings.videoFrameRate = c.stored;
        // The stored value decodes untouched; only the exporter's rate is limited.
        EXPECT_EQ(decoded(json::toBytes(settings.toJson())).videoFrameRate, c.stored);
        EXPECT_EQ(settings.outputFrameRate(c.recordingRate), c.written);
    }
}

TEST(ExportSettings, EqualityAndHashCoverEveryField)
{
    const ExportSettings base = ExportSettings::defaultSettings();
    // One change for each of the ten fields; a new field needs an entry here to be covered. The
    // last gain is the next double after 1.0, so equality has to be exact, without a tolerance.
    const std::function<void(ExportSettings&)> changes[] = {
        [](ExportSettings& s) { s.format = ExportFormat::gif; },
        [](ExportSettings& s) { s.videoQuality = VideoQuality::p2160; },
        [](ExportSettings& s) { s.videoCodec = VideoCodec::hevc; },
        [](ExportSettings& s) { s.videoFrameRate = 30; },
        [](ExportSettings& s) { s.compression = CompressionPreset::studio; },
        [](ExportSettings& s) { s.gifQuality = GIFQuality::small; },
        [](ExportSettings& s) { s.gifDithering = false; },
        [](ExportSettings& s) { s.includeAudio = false; },
        [](ExportSettings& s) { s.systemAudioGain = 0.5; },
        [](ExportSettings& s) { s.microphoneGain = 1.0000000000000002; },
    };
    // Starts with the hash of the unchanged value, so ten changes that all reach the hash leave
    // eleven entries.
    QSet<size_t> hashes {qHash(base)};
    for (const auto& change : changes) {
        // A fresh copy each time, so that every value differs from the base in a single field.
        ExportSettings changed = base;
        change(changed);
        SCOPED_TRACE(json::toCompactBytes(changed.toJson()).toStdString());
        EXPECT_NE(changed, base);
        hashes.insert(qHash(changed));
    }
    // Not a promise of the hash, but a field left out of it would collide here.
    EXPECT_EQ(size_t(hashes.size()), std::size(changes) + 1);

    // Equal values hash alike, including a gain of -0.0 against 0.0.
    ExportSettings zero = base;
    // The two zeros compare equal but differ in their sign bit. A hash over the raw bytes would
    // tell them apart, and a QSet or QHash could then miss an equal key.
    zero.microphoneGain = 0.0;
    zero.systemAudioGain = 0.0;
    ExportSettings negativeZero = base;
    negativeZero.microphoneGain = -0.0;
    negativeZero.systemAudioGain = -0.0;
    EXPECT_EQ(negativeZero, zero);
    EXPECT_EQ(qHash(negativeZero), qHash(zero));
    // Repeated with a seed, because Qt's containers pass one to qHash.
    EXPECT_EQ(qHash(negativeZero, 7), qHash(zero, 7));
    EXPECT_EQ(decoded(json::toBytes(negativeZero.toJson())), zero);
}
