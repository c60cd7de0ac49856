#pragma once

#include "Project/CursorTimeline.h"
#include "Project/CaptureMetadata.h"
#include "Project/EditState.h"
#include "Project/RenderSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// A stretch of a recorded sound track that holds silence because its device gave nothing (the sound server
// restarted, the microphone went away and came back), in seconds of the recording.
struct SoundGap {
    double start = 0;
    double duration = 0;
};

// One project bundle: a folder "<name>.tavrin" with the captured movies, the pointer timeline, imported media
// and the manifest project.json, together with the four records that describe the project. A plain value;
// its operations are synchronous file-system calls on the caller's thread, and one party writes a bundle at
// a time. Failures are thrown as they come: FileError for the file system, JsonError for a file that does
// not decode, Error for a name that does not stay inside its folder.
struct RecordingProject {
    QString url; // absolute path of the bundle folder
    CaptureMetadata metadata;
    CursorTimeline timeline;
    RenderSettings render;
    EditState edits;
    // Only on the project a recording has just made, and never saved: where its microphone and its system audio
    // were interrupted, so that the editor and the quick-export widget can tell when they first show the recording.
    std::vector<SoundGap> microphoneGaps;
    std::vector<SoundGap> systemAudioGaps;

    // The fixed names inside a bundle.
    static constexpr const char* manifestFile = "project.json";
    static constexpr const char* cursorFile = "cursor.json";
    static constexpr const char* captureFile = "capture.mov";
    static constexpr const char* cameraFile = "camera.mov";
    static constexpr const char* assetsFolder = "assets"; // images of image annotations
    static constexpr const char* clipsFolder = "clips";   // inserted video clips
    static constexpr const char* audioFolder = "audio";   // files of the added audio tracks
    static constexpr const char* exportedFile = "exported.json";
    // Only while a recording is made (RecordingMarker): the marker, and the pointer timeline as it grows.
    static constexpr const char* recordingMarkerFile = "recording.json";
    static constexpr const char* cursorJournalFile = "cursor.journal";
    static constexpr const char* bundleExtension = "tavrin";
    // The format version written into every manifest; any integer reads.
    static constexpr int manifestVersion = 2;

    // Reads the bundle at url: project.json must decode ("version", "metadata" and "render" required; without
    // "edits" the edit is EditState::initial for the metadata's duration); cursor.json, when it exists, must
    // decode too, and its absence gives an empty timeline. The result's url is the one given. Changes nothing
    // on disk. With nothing at url, the FileError says that the bundle is no longer in its folder.
    static RecordingProject load(const QString& url);

    // Writes project.json (saveManifest) and then cursor.json, each atomically. When the manifest fails,
    // cursor.json is not touched. A write that fails because nothing is at url any more (the bundle was moved or
    // deleted while open) throws the FileError load() throws for it.
    void save() const;
    // Writes project.json only, atomically: pretty-printed, keys sorted at every level.
    void saveManifest() const;
    // Writes cursor.json only, atomically.
    void saveTimeline() const;

    // Creates folder (with its parents) and a new, empty bundle folder in it and returns the bundle's path.
    // The name is `name` when given and not empty, else "Recording yyyy-MM-dd 'at' HH.mm.ss" of date in
    // local time; when a file or folder of that name exists, " (2)", " (3)", ... is added before the
    // extension. Throws Error when the name is not a plain file name, FileError when a folder cannot be made.
    static QString makeBundleURL(const QString& folder, const QDateTime& date,
                                 const std::optional<QString>& name = std::nullopt);

    // The default recordings folder: "Tavrin" in the user's videos folder (not created here). The folder in
    // use is the one chosen in the preferences when there is one; callers make that choice.
    static QString defaultDirectory();

    // Stores image bytes in the bundle's assets folder under a new "<UUID>.<fileExtension>" ("png" for an
    // empty extension) and returns that file name. Throws Error for an extension that would not make a plain
    // file name.
    QString importImage(const QByteArray& data, const QString& fileExtension) const;

    // The movie a clip plays from: capture.mov, or the clip's source in the clips folder (whether or not it
    // exists). Throws Error when the source does not resolve inside the clips folder.
    QString videoURL(const ClipSegment& clip) const;

    // Paths of the bundle's fixed entries.
    QString path(const char* entry) const;

    // The camera was recorded and camera.mov is still there.
    bool hasCameraTrack() const;
    // Length of the edited output in seconds (the cut list's output duration).
    double outputDuration() const { return edits.cuts.outputDuration(); }
};

} // namespace tavrin
