#pragma once

#include "Platform/Media/MediaOwners.h"
#include "Support/Error.h"

#include <QString>
#include <QStringList>

namespace tavrin {

// Why an input could not be opened; each reason has its sentence for the user, FFmpeg's words go to detail().
class MediaInputError : public Error {
public:
    enum class Reason {
        NotFound, // "That file could not be found."
        CannotOpen, // "That file could not be opened."
        UnsupportedFormat, // "That file is not a supported movie or audio file."
        Unreadable, // "That file is damaged or could not be read."
    };

    MediaInputError(Reason reason, QString detail);

    Reason reason() const noexcept { return m_reason; }
    static QString sentence(Reason reason);

private:
    Reason m_reason;
};

// Opens a local media file for reading. Every reader in the program opens its input here.
//
// The path is a local file path, used as given (relative paths against the working folder); it is never
// read as a URL, so "concat:a.mov|b.mov" or "http://host/x.mp4" name files, not protocols. Only FFmpeg's
// file protocol is allowed, also for anything a demuxer would open on its own. The container is probed
// from the file's bytes and must be one of allowedContainers() (movies, audio files and animated images);
// everything else (playlists, scripts, devices, raw streams) is refused before its demuxer reads any of
// the file. Stream information has been read (avformat_find_stream_info) when this returns.
//
// Throws MediaInputError. Callable from any thread; the result belongs to the caller.
DemuxerContext openMediaInput(const QString& path);

// The names of the demuxers openMediaInput() accepts (FFmpeg's AVInputFormat names).
const QStringList& allowedContainers();

} // namespace tavrin
