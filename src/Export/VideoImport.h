#pragma once

#include "Platform/Media/MovieConverter.h"
#include "Project/RecordingProject.h"
#include "Support/Error.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace tavrin {

// Why a movie could not become a project, each with its sentence.
class VideoImportError : public Error {
public:
    enum class Kind {
        ExportFailed, // "The video could not be imported: " followed by the text
        NoVideo, // "That file has no video in it."
        CannotConvert, // "Tavrin can't read that kind of video."
    };

    static VideoImportError exportFailed(const QString& text, QString detail = {});
    static VideoImportError noVideo(QString detail = {});
    static VideoImportError cannotConvert(QString detail = {});

    Kind kind() const noexcept { return m_kind; }

private:
    VideoImportError(Kind kind, QString message, QString detail);

    Kind m_kind;
};

// An outside movie turned into a new project, to be edited and exported like a recording. Holds no state.
namespace VideoImport {

// The frame rate of an imported movie's metadata: its nominal rate rounded (halves away from zero) and kept
// within 1 … 120; 30 when the rate is not positive.
int metadataFrameRate(double nominalRate);

// Makes the bundle "<source name without extension>.tavrin" in folder (" (2)", " (3)" … when taken), puts the
// movie into it as capture.mov and saves the project: the metadata describes the picture as shown (size after
// the rotation, not made even), the movie's length, one audio track as system audio and a second as microphone,
// importedFrom the source path; no pointer events; the given look; the initial edit of the whole movie.
//
// A movie that needs no turning and whose codecs the program reads (MovieConverter::canCopy) is copied without
// re-encoding; anything else is converted upright at its shown size made even and its frame rate
// (metadataFrameRate), every audio track kept. capture.mov is written under a temporary name and renamed when
// complete; on any failure or cancel the bundle is removed again, so nothing half-made remains.
//
// Throws the media layer's MediaInputError for a file it cannot open; VideoImportError noVideo (before any bundle
// exists) for a file without a picture, cannotConvert for a picture that cannot be decoded, exportFailed when the
// movie cannot be written; the bundle's FileError or Error unchanged. Runs on a pool thread, reporting progress
// from 0 to 1000; cancelling the future stops the work.
QFuture<RecordingProject> makeProject(const QString& source, const QString& folder, const RenderSettings& look);
// The same on the calling thread; nothing when `progress` asked to stop.
std::optional<RecordingProject> makeProjectNow(const QString& source, const QString& folder,
    const RenderSettings& look, const ConversionProgress& progress = {});

} // namespace VideoImport

} // namespace tavrin
