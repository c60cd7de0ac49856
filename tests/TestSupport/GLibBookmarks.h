#pragma once

// The desktop's recently used list as GLib's own reader of it (GBookmarkFile) sees it: the reader most programs of a
// desktop use for that list.

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

namespace tavrin::test {

struct GLibApplication {
    QString name;
    QString exec;
    unsigned count = 0;
    bool operator==(const GLibApplication&) const = default;
};

struct GLibBookmark {
    QString uri;
    QString title; // null when the entry has none
    QString mimeType;
    std::vector<GLibApplication> applications;
    bool operator==(const GLibBookmark&) const = default;
};

struct GLibBookmarkList {
    QString error; // GLib's refusal; empty when the list was read
    std::vector<GLibBookmark> bookmarks; // in the list's order
};

// The list in file as g_bookmark_file_load_from_file reads it.
GLibBookmarkList readWithGLib(const QString& file);

// The URL GLib names the local path by (g_filename_to_uri).
QString glibFileUri(const QString& path);

// The URLs of the list's entries as GLib reads them, in order; fails the calling test when GLib refuses the list.
QStringList glibUris(const QString& file);

// Readable in GoogleTest's failure messages.
void PrintTo(const GLibBookmark& bookmark, std::ostream* out);

} // namespace tavrin::test
