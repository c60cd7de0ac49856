#include "App/AutomationIsolation.h"

#include "Project/DefaultRecordingsFolder.h"
#include "Shell/AppPaths.h"
#include "Shell/SharedPreferencesFile.h"
#include "Support/Error.h"

#include <QDir>
#include <QFile>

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
    // The libraries' own caches, made as they start (after this): the GPU driver's compiled shaders, under the
    // account's home folder whatever HOME says (Mesa reads this variable before MESA_GLSL_CACHE_DIR and
    // XDG_CACHE_HOME), and the media framework's plugin registry, which Qt's multimedia keeps under the user's
    // cache folder.
    qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(folder.filePath(QStringLiteral("ShaderCache"))));
    qputenv("GST_REGISTRY", QFile::encodeName(folder.filePath(QStringLiteral("gstreamer-registry.bin"))));
}

} // namespace tavrin
