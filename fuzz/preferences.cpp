// The settings file as the application reads it at start (Preferences over an INI file): every input is the whole
// file. Whatever it holds, the capture options read must be ones a recording can be made with (a frame rate of 1 to
// RecordLimits::kMaxFrameRate, a countdown of 0 to CaptureOptions::kMaxCountdown) and the screenshot timer 0 to
// ScreenshotOptions::kMaxTimer; and what the program then stores reads back the same at the next start.

#include "FuzzSupport.h"

#include "Project/RecordLimits.h"
#include "Shell/Preferences.h"

#include <QFile>

using namespace tavrin;

namespace {

void checkInRange(const Preferences& preferences, const char* when)
{
    const CaptureOptions& capture = preferences.capture();
    if (capture.frameRate < 1 || capture.frameRate > RecordLimits::kMaxFrameRate)
        fuzz::fail(QStringLiteral("%1: a frame rate of %2 was read").arg(QLatin1String(when)).arg(capture.frameRate));
    if (capture.countdown < 0 || capture.countdown > CaptureOptions::kMaxCountdown)
        fuzz::fail(QStringLiteral("%1: a countdown of %2 was read").arg(QLatin1String(when)).arg(capture.countdown));
    const int timer = preferences.screenshot().timer;
    if (timer < 0 || timer > ScreenshotOptions::kMaxTimer)
        fuzz::fail(QStringLiteral("%1: a screenshot timer of %2 was read").arg(QLatin1String(when)).arg(timer));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file of its own per input: QSettings keeps what it read of a file by name within the process.
    static int made = 0;
    const QString file = fuzz::writeScratchFile(QStringLiteral("Tavrin-%1.conf").arg(++made), data, size);
    {
        Preferences preferences(file);
        checkInRange(preferences, "read");
        // The next start reads what this one stores.
        preferences.setCapture(preferences.capture());
        preferences.setScreenshot(preferences.screenshot());
        const Preferences again(file);
        checkInRange(again, "read back");
        if (!(again.capture() == preferences.capture()))
            fuzz::fail(QStringLiteral("the capture options stored do not read back the same"));
        if (!(again.screenshot() == preferences.screenshot()))
            fuzz::fail(QStringLiteral("the screenshot options stored do not read back the same"));
    }
    QFile::remove(file);
    return 0;
}
