/*
 * Converts the recording options to and from JSON and replaces numbers that no recording can use.
 * Reading applies no range of its own, so a stored frame rate of 0 comes through fromJson() as it
 * is; checked() has to be called afterwards to turn it into 60.
 */
#include "Project/CaptureOptions.h"

#include "Project/RecordLimits.h"

namespace tavrin {

CaptureOptions CaptureOptions::fromJson(const JsonReader& reader)
{
    CaptureOptions options;
    options.frameRate = reader.get<int>("frameRate");
    options.captureSystemAudio = reader.get<bool>("captureSystemAudio");
    options.captureMicrophone = reader.get<bool>("captureMicrophone");
    options.microphoneDeviceID = reader.getOptional<QString>("microphoneDeviceID");
    options.cameraDeviceID = reader.getOptional<QString>("cameraDeviceID");
    options.countdown = reader.get<int>("countdown");
    options.hideDesktopIcons = reader.get<bool>("hideDesktopIcons");
    options.enableDoNotDisturb = reader.get<bool>("enableDoNotDisturb");
    options.excludeOrvelItself = reader.get<bool>("excludeOrvelItself");
    return options;
}

CaptureOptions CaptureOptions::checked(QStringList* replaced) const
{
    const CaptureOptions defaults;
    CaptureOptions result = *this;
    // Takes a pointer to member so that one rule serves both integers. The bounds are inclusive,
    // and the key is appended to whatever the caller's list already holds.
    const auto check = [&](int CaptureOptions::*member, const char* key, int lowest, int highest) {
        if (result.*member >= lowest && result.*member <= highest)
            return;
        result.*member = defaults.*member;
        if (replaced)
            replaced->append(QLatin1String(key));
    };
    check(&CaptureOptions::frameRate, "frameRate", 1, RecordLimits::kMaxFrameRate);
    // A countdown below one second is none at all, however far below; past the longest it is the default again.
    if (result.countdown < 0) {
        // This has to run before the range check below. A countdown of -5 becomes 0, passes that
        // check and is reported once; without this step it would become the default 3. A countdown
        // of 11 skips this and does become 3.
        result.countdown = 0;
        if (replaced)
            replaced->append(QStringLiteral("countdown"));
    }
    check(&CaptureOptions::countdown, "countdown", 0, kMaxCountdown);
    return result;
}

QJsonValue CaptureOptions::toJson() const
{
    QJsonObject object{
        {"frameRate", frameRate},
        {"captureSystemAudio", captureSystemAudio},
        {"captureMicrophone", captureMicrophone},
        {"countdown", countdown},
        {"hideDesktopIcons", hideDesktopIcons},
        {"enableDoNotDisturb", enableDoNotDisturb},
        {"excludeOrvelItself", excludeOrvelItself},
    };
    json::setOptional(object, "microphoneDeviceID", microphoneDeviceID);
    json::setOptional(object, "cameraDeviceID", cameraDeviceID);
    return object;
}

} // namespace tavrin
