/*
 * Asks GLib itself about Trash records and mount points, giving tests an answer that doesn't come
 * from Tavrin's code. Paths go in as encoded file-name bytes, and results are copied into Qt types
 * before GLib's memory is freed.
 */
#include "GLibTrashRecord.h"

#include <QFile>

// GIO's headers name a member "signals", a word Qt's headers turn into a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gunixmounts.h>
#pragma pop_macro("signals")
#include <glib.h>

namespace tavrin::test {

std::optional<QByteArray> pathReadByGLib(const QString& record)
{
    GKeyFile* file = g_key_file_new();
    std::optional<QByteArray> path;
    if (g_key_file_load_from_file(file, QFile::encodeName(record).constData(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* escaped = g_key_file_get_string(file, "Trash Info", "Path", nullptr)) {
            // Null for a broken escape such as %zz, which leaves path unset; %20 becomes a space.
            if (gchar* plain = g_uri_unescape_string(escaped, nullptr)) {
                path = QByteArray(plain);
                g_free(plain);
            }
            g_free(escaped);
        }
    }
    g_key_file_free(file);
    return path;
}

QString mountPointByGLib(const QString& path)
{
    GUnixMountEntry* mount = g_unix_mount_for(QFile::encodeName(path).constData(), nullptr);
    if (!mount)
        return {};
    const QString top = QFile::decodeName(g_unix_mount_get_mount_path(mount));
    g_unix_mount_free(mount);
    return top;
}

} // namespace tavrin::test
