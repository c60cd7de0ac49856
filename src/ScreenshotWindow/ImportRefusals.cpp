/*
 * Turns a list of refused imports into one warning that names the files and gives reasons for the
 * first of them, and shows it if anything was refused.
 */
#include "ScreenshotWindow/ImportRefusals.h"

#include "Support/NameList.h"

#include <QStringList>

namespace tavrin::ImportRefusals {

Prompter::Alert alert(const std::vector<ScreenshotLibrary::ImportRefusal>& refused)
{
    QStringList files;
    QStringList reasons;
    const qsizetype named = NameList::named(qsizetype(refused.size()));
    for (const ScreenshotLibrary::ImportRefusal& refusal : refused) {
        files << refusal.file;
        // Every file goes into the list, but reasons stop at the count NameList::named returns, so
        // they belong to the first refusals, in order.
        if (reasons.size() < named)
            reasons << refusal.reason;
    }
    Prompter::Alert alert;
    alert.title = QStringLiteral("Cannot Import");
    alert.text = QStringLiteral("%1 could not be imported.").arg(NameList::ofFiles(files));
    alert.detail = reasons.join(QLatin1Char('\n'));
    alert.severity = Prompter::Severity::warning;
    return alert;
}

void tell(QWidget* parent, const std::vector<ScreenshotLibrary::ImportRefusal>& refused)
{
    if (!refused.empty())
        Prompter::current().alert(parent, alert(refused), [](int) {});
}

} // namespace tavrin::ImportRefusals
