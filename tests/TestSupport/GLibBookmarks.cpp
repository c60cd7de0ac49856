/*
 * Reads a bookmark file with GLib itself and copies what it finds into Qt types, so tests can
 * check how GLib understands the file. readWithGLib() does the reading, glibUris() reduces its
 * result to the URIs, and taken() and message() turn GLib's allocated results into strings while
 * freeing them. A file that fails to load gives an error text and no bookmarks.
 */
#include "TestSupport/GLibBookmarks.h"

#include <QFile>

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

namespace {

struct FreeBookmarks {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};

// Takes ownership of text. GLib returns null for a title or type that is not set, which becomes an
// empty string here.
QString taken(gchar* text)
{
    const QString copy = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return copy;
}

// Takes ownership of error, which must not be null.
QString message(GError* error)
{
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

} // namespace

GLibBookmarkList readWithGLib(const QString& file)
{
    GLibBookmarkList list;
    const std::unique_ptr<GBookmarkFile, FreeBookmarks> bookmarks(g_bookmark_file_new());
    GError* error = nullptr;
    if (!g_bookmark_file_load_from_file(bookmarks.get(), QFile::encodeName(file).constData(), &error)) {
        list.error = message(error);
        return list;
    }
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(bookmarks.get(), &count);
    for (gsize i = 0; i < count; ++i) {
        const char* uri = uris[i];
        GLibBookmark bookmark;
        bookmark.uri = QString::fromUtf8(uri);
        bookmark.title = taken(g_bookmark_file_get_title(bookmarks.get(), uri, nullptr));
        bookmark.mimeType = taken(g_bookmark_file_get_mime_type(bookmarks.get(), uri, nullptr));
        gsize applications = 0;
        gchar** names = g_bookmark_file_get_applications(bookmarks.get(), uri, &applications, nullptr);
        for (gsize a = 0; a < applications; ++a) {
            gchar* exec = nullptr;
            guint uses = 0;
            if (!g_bookmark_file_get_application_info(bookmarks.get(), uri, names[a], &exec, &uses, nullptr, &error)) {
                list.error = message(error);
                continue;
            }
            bookmark.applications.push_back({ QString::fromUtf8(names[a]), taken(exec), uses });
        }
        g_strfreev(names);
        list.bookmarks.push_back(bookmark);
    }
    g_strfreev(uris);
    return list;
}

QString glibFileUri(const QString& path)
{
    // GLib wants an absolute path and gives null for a relative one, which comes back as an empty
    // string.
    return taken(g_filename_to_uri(QFile::encodeName(path).constData(), nullptr, nullptr));
}

QStringList glibUris(const QString& file)
{
    const GLibBookmarkList list = readWithGLib(file);
    // A read error fails the test without stopping it, and the URIs that were read are still
    // returned.
    EXPECT_EQ(list.error, QString()) << list.error.toStdString();
    QStringList uris;
    for (const GLibBookmark& bookmark : list.bookmarks)
        uris << bookmark.uri;
    return uris;
}

void PrintTo(const GLibBookmark& bookmark, std::ostream* out)
{
    *out << bookmark.uri.toStdString() << " \"" << bookmark.title.toStdString() << "\" "
         << bookmark.mimeType.toStdString() << " {";
    for (const GLibApplication& application : bookmark.applications)
        *out << ' ' << application.name.toStdString() << " [" << application.exec.toStdString() << "] x"
             << application.count;
    *out << " }";
}

} // namespace tavrin::test
