/*
 * Holds a replacement settings path that use() may set, even repeatedly, until the first claim()
 * closes it for good, whether or not a path was set.
 */
#include "Shell/SharedPreferencesFile.h"

#include "Shell/Preferences.h"

namespace tavrin {

namespace {

std::optional<QString> g_file;
bool g_claimed = false;

} // namespace

bool SharedPreferencesFile::use(const QString& file)
{
    if (g_claimed)
        return false;
    g_file = file;
    return true;
}

std::optional<QString> SharedPreferencesFile::claim()
{
    g_claimed = true;
    return g_file;
}

QString SharedPreferencesFile::usersName(const QString& file)
{
    // The paths are compared as text; with no file set, the argument comes back as it is.
    return g_file && file == *g_file ? Preferences::defaultFile() : file;
}

} // namespace tavrin
