#include "GLibTrashRecord.h"

#include <QFile>

#include <glib.h>

namespace tavrin::test {

std::optional<QByteArray> pathReadByGLib(const QString& record)
{
    GKeyFile* file = g_key_file_new();
    std::optional<QByteArray> path;
    if (g_key_file_load_from_file(file, QFile::encodeName(record).constData(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* escaped = g_key_file_get_string(file, "Trash Info", "Path", nullptr)) {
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

} // namespace tavrin::test
