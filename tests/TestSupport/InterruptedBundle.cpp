/*
 * Builds the bundle that a recording killed midway leaves behind, together with the values a test
 * can compare a recovery with. The project and the expected cursor journal are filled in first,
 * then written under a recording marker in several appends. The movie comes last and is cut as the
 * caller asks.
 */
#include "InterruptedBundle.h"

#include "Platform/Media/SyntheticMovie.h"
#include "Project/CursorJournal.h"
#include "Project/RecordingMarker.h"

#include <QFile>

#include <cmath>
#include <stdexcept>

namespace tavrin::test {

InterruptedBundle makeInterruptedBundle(const QString& folder, const QString& name, double movieSeconds, MovieCut cut)
{
    InterruptedBundle bundle;
    bundle.firstFrame = 5000.25;
    bundle.movieSeconds = movieSeconds;

    RecordingProject& project = bundle.atStart;
    project.url = RecordingProject::makeBundleURL(folder, QDateTime::currentDateTime(), name);
    project.metadata.createdAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC);
    project.metadata.pixelSize = QSizeF(64, 48);
    project.metadata.pointSize = QSizeF(64, 48);
    project.metadata.frameRate = 30;
    project.metadata.target = CaptureTarget::Display { 1 };
    project.metadata.hasSystemAudio = true;
    project.metadata.hasClickEvents = true;
    project.render = RenderSettings::defaultSettings();
    project.edits = EditState::initial(0);

    const double start = bundle.firstFrame;
    bundle.journal.originSamples.push_back({ start - 0.2, QRectF(0, 0, 64, 48) });
    // Moves come every 0.1 seconds, from just before the first frame to about a second past the
    // movie's end, so some lie outside the picture's time. The click shares time and place with
    // move 10, 0.9 seconds after the first frame.
    for (int i = 0; start - 0.1 + 0.1 * i <= start + movieSeconds + 1; ++i) {
        const double t = start - 0.1 + 0.1 * i;
        bundle.journal.events.push_back({ t, double(i), double(i % 48), CursorEventKind::move });
        if (i == 10)
            bundle.journal.events.push_back({ t, double(i), double(i % 48), CursorEventKind::leftDown });
    }
    {
        const RecordingMarker marker(project); // let go at the end of the scope, as by a killed process
        CursorJournal journal(project.path(RecordingProject::cursorJournalFile));
        CursorTimeline first = bundle.journal;
        // The first three events and the origin sample go in before the first frame's time is
        // appended, the other events after it, so a reader has to join several pieces.
        first.events.edit().resize(3);
        CursorTimeline rest = bundle.journal;
        rest.originSamples.clear();
        rest.events.edit().erase(rest.events.edit().begin(), rest.events.edit().begin() + 3);
        journal.append(first);
        journal.append({}, start);
        journal.append(rest);
    }

    // With no movie length there is no capture file at all, and cut has no effect.
    if (movieSeconds > 0) {
        SyntheticMovie movie;
        movie.frameCount = int(std::lround(movieSeconds * 30));
        // A fragmented movie carries its index piece by piece, so what lies before a cut can still
        // be read.
        movie.fragmented = true;
        movie.paintFrame = [size = movie.size](int k) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(QColor(k % 256, 128, 64));
            return image;
        };
        movie.tones.push_back({ 440, 0.5, SyntheticMovie::AudioCodec::PcmFloat });
        const QString path = project.path(RecordingProject::captureFile);
        movie.write(path);
        cutMovie(path, cut);
    }
    return bundle;
}

} // namespace tavrin::test
