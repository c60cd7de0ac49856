/*
 * Checks capture options as JSON, their equality, and the correction of a countdown outside its
 * range. Reading and correcting are separate steps: decoding lets an out-of-range countdown
 * through, and checked() then returns options with a usable one and names what it replaced. The
 * tests work from a fixture string and from the default-constructed value.
 */
#include "Project/CaptureOptions.h"
#include "RecordJson.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Every value here differs from its default, so a key that reading ignored would show up as the
// default.
const char* kOptions =
    R"({"cameraDeviceID":"/dev/video0","captureMicrophone":true,"captureSystemAudio":false,"countdown":5,)"
    R"("enableDoNotDisturb":true,"excludeOrvelItself":false,"frameRate":30,"hideDesktopIcons":true,)"
    R"("microphoneDeviceID":"alsa_input.usb-Blue_Yeti-00.analog-stereo"})";

} // namespace

TEST(CaptureOptions, RoundTripsEveryField)
{
    const CaptureOptions options = expectCanonical<CaptureOptions>(kOptions);
    EXPECT_EQ(options.frameRate, 30);
    EXPECT_EQ(options.countdown, 5);
    EXPECT_EQ(options.cameraDeviceID, QStringLiteral("/dev/video0"));
    EXPECT_EQ(options.microphoneDeviceID, QStringLiteral("alsa_input.usb-Blue_Yeti-00.analog-stereo"));
    EXPECT_EQ(decoded<CaptureOptions>(options.toJson()), options);
}

TEST(CaptureOptions, DefaultsWriteOnlyTheRequiredKeys)
{
    const CaptureOptions defaults;
    // The two device IDs are unset and therefore have no key. The seven keys written are exactly
    // those that reading requires, which is what lets the defaults be read back.
    EXPECT_EQ(json::toCompactBytes(defaults.toJson()),
              QByteArray(R"({"captureMicrophone":false,"captureSystemAudio":true,"countdown":3,)"
                         R"("enableDoNotDisturb":false,"excludeOrvelItself":true,"frameRate":60,)"
                         R"("hideDesktopIcons":false})"));
    EXPECT_EQ(decoded<CaptureOptions>(defaults.toJson()), defaults);

    // QJsonValue() keeps the key with a null in it, and that must read the same as no key at all.
    const QJsonValue nullCamera = edited(parseJson(kOptions), QStringLiteral("cameraDeviceID"), QJsonValue());
    EXPECT_EQ(decoded<CaptureOptions>(nullCamera).cameraDeviceID, std::nullopt);
}

TEST(CaptureOptions, RejectsBadInput)
{
    expectEachRequired<CaptureOptions>(kOptions, "",
                                       {"frameRate", "captureSystemAudio", "captureMicrophone", "countdown",
                                        "hideDesktopIcons", "enableDoNotDisturb", "excludeOrvelItself"});
    // The wording separates a number that is not whole (29.97) from something that is no number
    // ("3"). Flags do not accept 1 for true, and an optional device ID of the wrong type is
    // refused, not treated as unset.
    expectRejected<CaptureOptions>(
        kOptions,
        {
            {"fractional frame rate", "frameRate", QJsonValue(29.97), "Expected a whole number at frameRate."},
            {"countdown as text", "countdown", QJsonValue("3"), "Expected a number at countdown."},
            {"flag as number", "excludeOrvelItself", QJsonValue(1), "Expected true or false at excludeOrvelItself."},
            {"device as number", "microphoneDeviceID", QJsonValue(2), "Expected a string at microphoneDeviceID."},
        });
}

TEST(CaptureOptions, EveryFieldTakesPartInEquality)
{
    const CaptureOptions base;
    struct Case {
        const char* name;
        void (*change)(CaptureOptions&);
    };
    // Each row moves one field off its default, so a field forgotten by the comparison fails under
    // its own name; a new field needs a row here. The microphone row sets an empty string, which
    // must still differ from no ID.
    const Case cases[] = {
        {"frameRate", [](CaptureOptions& o) { o.frameRate = 30; }},
        {"captureSystemAudio", [](CaptureOptions& o) { o.captureSystemAudio = false; }},
        {"captureMicrophone", [](CaptureOptions& o) { o.captureMicrophone = true; }},
        {"microphoneDeviceID", [](CaptureOptions& o) { o.microphoneDeviceID = QString(); }},
        {"cameraDeviceID", [](CaptureOptions& o) { o.cameraDeviceID = QStringLiteral("cam"); }},
        {"countdown", [](CaptureOptions& o) { o.countdown = 0; }},
        {"hideDesktopIcons", [](CaptureOptions& o) { o.hideDesktopIcons = true; }},
        {"enableDoNotDisturb", [](CaptureOptions& o) { o.enableDoNotDisturb = true; }},
        {"excludeOrvelItself", [](CaptureOptions& o) { o.excludeOrvelItself = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps the changes from adding up, which would hide a field
        // that is not compared.
        CaptureOptions changed = base;
        c.change(changed);
        EXPECT_NE(changed, base);
    }
}

// A countdown below one second, however far below, is none; within range it stays; past the longest it is the
// default again. Each value replaced is named.
TEST(CaptureOptions, ACountdownBelowOneSecondIsNone)
{
    // The values sit on both sides of each limit, with the extremes of int added to catch overflow
    // in the range check.
    const struct {
        int stored;
        int read;
    } cases[] = {
        {std::numeric_limits<int>::min(), 0}, {-5, 0}, {-1, 0}, {0, 0}, {1, 1}, {5, 5},
        {CaptureOptions::kMaxCountdown, CaptureOptions::kMaxCountdown}, {CaptureOptions::kMaxCountdown + 1, 3},
        {std::numeric_limits<int>::max(), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CaptureOptions options;
        // Set directly on the field and then sent through JSON, so the value reaches checked() the
        // way a stored one would.
        options.countdown = c.stored;
        QStringList replaced;
        const CaptureOptions checked = decoded<CaptureOptions>(options.toJson()).checked(&replaced);
        EXPECT_EQ(checked.countdown, c.read);
        // A name is expected only if the value changed: -5 becomes 0 and is listed, while a stored
        // 0 stays 0 and is not.
        EXPECT_EQ(replaced, c.read == c.stored ? QStringList() : QStringList{QStringLiteral("countdown")});
        EXPECT_EQ(decoded<CaptureOptions>(checked.toJson()).checked(), checked); // what is read reads back the same
    }
}
