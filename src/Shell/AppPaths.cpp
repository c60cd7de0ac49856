/*
 * Finds the folder for the application's data and settles which HOME the process runs under.
 * support() caches its answer in a global guarded by a mutex, and relocateSupport() can put
 * another folder there only until support() has been called. settleHome() belongs before the first
 * support(), since the location Qt reports can depend on HOME.
 */
#include "Shell/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace tavrin {

QString AppPaths::resolveSupport(const QString& dataHome)
{
    const QDir base(dataHome);
    const QString current = base.filePath(QLatin1String(kFolder));
    const QString former = base.filePath(QLatin1String(kFormerFolder));
    // exists() follows links; a dangling link still occupies the name, so ask for the entry itself.
    auto occupied = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    // When both names are taken nothing moves, and the former folder stays beside the current one.
    if (!occupied(current) && occupied(former))
        QDir().rename(former, current); // a failed move is ignored: the current name is used regardless
    return current;
}

std::optional<QString> AppPaths::homeFolder(const QString& homeVariable, const QString& accountHome)
{
    for (const QString& candidate : {homeVariable, accountHome}) {
        // Cleaning comes before the root test, so "/home/.." becomes "/" and is passed over too.
        const QString clean = QDir::cleanPath(candidate);
        if (!candidate.isEmpty() && QDir::isAbsolutePath(clean) && clean != QDir::rootPath())
            return clean;
    }
    return std::nullopt;
}

bool AppPaths::settleHome()
{
    // getpwuid() may return null, and a later call can overwrite its result, so the folder is
    // decoded into a QString at once.
    const passwd* account = ::getpwuid(::getuid());
    const QString accountHome = account && account->pw_dir ? QFile::decodeName(account->pw_dir) : QString();
    const std::optional<QString> home = homeFolder(qEnvironmentVariable("HOME"), accountHome);
    if (!home)
        return false;
    qputenv("HOME", QFile::encodeName(*home));
    return true;
}

namespace {
std::mutex g_supportLock;
std::optional<QString> g_support; // set on first use or by relocateSupport()
bool g_supportAsked = false;
} // namespace

QString AppPaths::support()
{
    const std::lock_guard lock(g_supportLock);
    if (!g_support)
        g_support = resolveSupport(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // Set under the same lock that guards the folder, so a concurrent relocateSupport() either
    // comes first and takes effect or is refused.
    g_supportAsked = true;
    return *g_support;
}

bool AppPaths::relocateSupport(const QString& folder)
{
    const std::lock_guard lock(g_supportLock);
    if (g_supportAsked)
        return false;
    g_support = folder;
    return true;
}

} // namespace tavrin
