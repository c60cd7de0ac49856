#pragma once

// A screenshot library in a temporary folder, with the files its tests write by hand: pictures, raw.json
// records, canvases, and the lines the library logs.

#include "Screenshots/ScreenshotCanvas.h"
#include "Screenshots/ScreenshotLibrary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtMessageHandler>

#include <memory>
#include <vector>

namespace tavrin::test {

// The UUID 00000000-0000-4000-8000-<n in 12 digits>, and the raw file name it gets as a PNG.
QUuid uuid(int n);
QString fileOf(int n);

// A PNG of the given size.
QByteArray pngPicture(QSize size);
// A JPEG of the given stored size whose EXIF block names the orientation (1 to 8).
QByteArray jpegPicture(QSize size, int orientation);

// One record of raw.json as the library writes it.
QJsonObject rawRecord(const QUuid& id, const QString& file, double created, qint64 byteSize,
    const QString& source = QStringLiteral("captured"));

// The lines logged under app.tavrin.recorder.library while it lives.
class LibraryLog {
public:
    LibraryLog();
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    QStringList lines() const;
    // The lines that start with the text.
    QStringList linesStartingWith(const QString& text) const;

private:
    QtMessageHandler m_previous;
};

class LibraryFolder {
public:
    LibraryFolder();

    QString root() const { return m_dir.path() + QStringLiteral("/Library/Screenshots"); }
    QString settingsFile() const { return m_dir.path() + QStringLiteral("/config/Tavrin.conf"); }
    // A folder beside the library, for what must survive it.
    QString outside() const { return m_dir.path() + QStringLiteral("/outside"); }
    QString rawPath(const QString& file) const { return root() + QStringLiteral("/raw/") + file; }
    QString indexPath() const { return root() + QStringLiteral("/raw.json"); }

    // Writes raw.json from the records (in that order), and for each record a one-byte file of its name in raw/
    // unless withFiles is false.
    void writeIndex(const std::vector<QJsonObject>& records, bool withFiles = true) const;

    // A canvas saved into the library's folder for it, with one picture file in its assets folder; edited as
    // asked. Modified at `modified` (seconds since 2001).
    ScreenshotCanvas saveCanvas(ScreenshotLibrary& library, bool edited, double modified = 700'000'000) const;

private:
    QTemporaryDir m_dir;
};

} // namespace tavrin::test
