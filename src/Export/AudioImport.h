#pragma once

#include "Project/AudioState.h"
#include "Support/Error.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrin {

struct RecordingProject;

// A sound file that cannot be added: "That file has no sound we can read."
class AudioImportError : public Error {
public:
    explicit AudioImportError(QString detail = {});
};

// Outside sound files brought into a project, and the names of narration takes. Holds no state.
namespace AudioImport {

// Copies the sound file into the bundle's audio folder as "<UUID>.<its extension as written>" ("m4a" without
// one) and returns the track that plays it from `start` output seconds (negative starts count as 0): a fresh id,
// the file name as label (without its extension), origin imported, from the file's start for its whole length,
// gain 1, unmuted. The project is not changed; the caller adds the track (with undo). A movie with sound is
// accepted as it is (callers filter with isAudio()).
//
// The source is opened only through the media layer's file-only opener and copied from a regular file; the copy
// appears under its name only when complete. Fails with AudioImportError, before anything is copied, when the file
// has no audio track or no positive length (the media layer's own error is the detail); with FileError when the
// audio folder cannot be made or the copy fails. Runs on a pool thread; cancelling the future stops the copy and
// leaves nothing of it.
QFuture<AudioTrack> add(const QString& source, const RecordingProject& project, double start);
// The same on the calling thread; `keepGoing` is asked during the copy, and when it answers false nothing is left
// of the copy and nothing is returned.
std::optional<AudioTrack> addNow(const QString& source, const RecordingProject& project, double start,
    const std::function<bool()>& keepGoing = {});

// Whether a dropped file counts as sound: its type (content, else extension) is an audio type and not a movie.
bool isAudio(const QString& path);

// The types the audio open panel offers, in this order: MP3, MPEG-4 audio, WAV, AIFF, and any sound ("audio/*").
const QStringList& supportedTypes();

// A fresh path for a narration take: "<bundle>/audio/narration-<UUID>.m4a". Creates nothing.
QString narrationURL(const RecordingProject& project);

// "Narration N" with the smallest N from 1 that no narration track of the audio uses (imported tracks do not
// count).
QString narrationLabel(const AudioState& audio);

} // namespace AudioImport

} // namespace tavrin
