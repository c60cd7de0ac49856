#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>

namespace tavrin {

// Pictures whose files are being written in the background, by path: a fresh screenshot is shown at once and its PNG
// encoded and written after, so what reads such a file meanwhile (the canvas's scene, a thumbnail, a copy into a
// canvas) takes the picture or waits for the bytes from here. A writer holds the path before it starts and lets it go
// once the file is complete or has failed, so a reader that misses here finds the file. Any thread.
namespace PendingPictureFiles {

struct Entry {
    QImage picture;
    QFuture<QByteArray> written; // the file's bytes once on disk; the write's failure otherwise
};

// Holds path while `written` runs; the picture is what the file will decode to.
void hold(const QString& path, const QImage& picture, const QFuture<QByteArray>& written);
// Lets the path go (its file complete, or failed).
void release(const QString& path);
// The picture and the write of a path held now.
std::optional<Entry> find(const QString& path);

} // namespace PendingPictureFiles

} // namespace tavrin
