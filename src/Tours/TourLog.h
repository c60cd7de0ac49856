#pragma once

#include <QImage>
#include <QString>

namespace tavrin {

// The line log of a documentation tour: every noted line goes to standard output and, when the log has a
// file, to the end of that file (UTF-8, one line each, ended by a line feed). The file is made by the first
// note and only ever added to, so a log left by an earlier run in the same folder goes on after its old lines.
// A file that cannot be opened or written never stops the tour and is not reported: the line still reaches
// the console. Only a regular file is written: a link, FIFO or device under the log's name is never followed or
// written. Nothing stays open between notes. Main thread only, like the tours.
class TourLog {
public:
    // A log that only prints.
    TourLog() = default;
    // A log that prints and keeps its lines in the file at `path` ("tour.log" in the tour's output folder).
    explicit TourLog(QString path);

    const QString& path() const noexcept { return m_path; }

    void note(const QString& line) const;

    // Writes `image` as a PNG file at `path`, replacing a file there only once the new one is complete.
    // Throws TourError "cannot write <file name>" when the image cannot be encoded or the file not written
    // (a missing folder, a link or a folder in its place, a full disk).
    static void writePNG(const QImage& image, const QString& path);

private:
    QString m_path;
};

} // namespace tavrin
