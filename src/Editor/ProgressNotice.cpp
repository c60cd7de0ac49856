/*
 * Words a long job's progress as a percentage and puts it into editor notices: a keyed one
 * refreshed in place by repeated calls, and a separate one for the outcome.
 */
#include "Editor/ProgressNotice.h"

#include <cmath>

namespace tavrin::ProgressNotice {

QString percent(double fraction)
{
    const double hundredths = fraction * 100;
    // The finite check comes first because std::lround has no defined result for NaN or infinity.
    // Nothing is clamped: 0.125 gives "13%", 1.2 gives "120%".
    return QString::number(std::isfinite(hundredths) ? std::lround(hundredths) : 0L) + QLatin1Char('%');
}

void show(EditorNotices& notices, const QString& key, const QString& title, const QString& detail,
    std::function<void()> onCancel)
{
    if (notices.updateProgress(key, title, detail))
        return;
    EditorNotice notice;
    notice.style = EditorNotice::Style::info;
    notice.title = title;
    notice.detail = detail;
    notice.lifetime = 3600;
    notice.onCancel = std::move(onCancel);
    notice.key = key;
    notices.show(std::move(notice));
}

void result(EditorNotices& notices, EditorNotice::Style style, const QString& title, const QString& detail)
{
    EditorNotice notice;
    notice.style = style;
    notice.title = title;
    notice.detail = detail;
    notice.lifetime = 6;
    notices.show(std::move(notice));
}

} // namespace tavrin::ProgressNotice
