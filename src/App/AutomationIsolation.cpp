#include "App/AutomationIsolation.h"

#include "Project/DefaultRecordingsFolder.h"
#include "Shell/AppPaths.h"
#include "Shell/SharedPreferencesFile.h"
#include "Support/Error.h"

#include <QDir>

namespace tavrin {

void isolateAutomation(const QString& scratch)
{
    const QDir folder(scratch);
    const auto refuse = [](const QString& store) {
        throw Error(store + QStringLiteral(" was opened before the automation could move it"));
    };
    if (!SharedPreferencesFile::use(folder.filePath(QStringLiteral("Tavrin.conf"))))
        refuse(QStringLiteral("the settings file"));
    if (!AppPaths::relocateSupport(folder.filePath(QStringLiteral("Support"))))
        refuse(QStringLiteral("the support folder"));
    // The recordings folder is the scratch folder itself, which holds the fixture.
    if (!DefaultRecordingsFolder::relocate(scratch))
        refuse(QStringLiteral("the recordings folder"));
}

} // namespace tavrin
