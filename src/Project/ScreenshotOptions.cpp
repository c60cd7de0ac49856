/*
 * Reads, checks and writes the screenshot options. Reading accepts a timer of any size, so
 * checked() has to be called separately to enforce the range.
 */
#include "Project/ScreenshotOptions.h"

#include "Project/OrderedJson.h"

namespace tavrin {

ScreenshotOptions ScreenshotOptions::fromJson(const JsonReader& reader)
{
    ScreenshotOptions options;
    options.timer = reader.get<int>("timer");
    options.hideCursor = reader.get<bool>("hideCursor");
    options.afterCapture = reader.get<AfterCapture>("afterCapture");
    return options;
}

ScreenshotOptions ScreenshotOptions::checked(QStringList* replaced) const
{
    ScreenshotOptions result = *this;
    // Both limits are allowed: 0 and 10 stay, while -1 and 11 become 0, not the nearest limit.
    if (timer < 0 || timer > kMaxTimer) {
        result.timer = ScreenshotOptions().timer;
        if (replaced)
            replaced->append(QStringLiteral("timer"));
    }
    return result;
}

QJsonValue ScreenshotOptions::toJson() const
{
    return QJsonObject { { "timer", timer }, { "hideCursor", hideCursor }, { "afterCapture", toString(afterCapture) } };
}

QByteArray ScreenshotOptions::toBytes() const
{
    // QJsonObject sorts its keys, which would put afterCapture first.
    return OrderedJson::object({
        {"timer", timer},
        {"hideCursor", hideCursor},
        {"afterCapture", toString(afterCapture)},
    });
}

} // namespace tavrin
