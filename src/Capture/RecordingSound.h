#pragma once

#include "Project/CaptureOptions.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace tavrin {

class AudioCapture;
class OwnPlaybackDiversion;
class RecordingWriter;

// The sound sources of one recording: system audio (the default sink's monitor, with the program's own playback
// moved off that sink meanwhile, OwnPlaybackDiversion) and the microphone, as the capture options ask. Both are
// taken again after a restart of the sound server (AudioCapture::setReopens).
//
// Why apart from the session: a sink's monitor hears nothing for up to two seconds after it is opened (an idle
// sink renders that far ahead), and the first frame waits until every source delivers, so that every track has
// sound from time 0. Opened while the countdown runs, the sources deliver by its end and the first frame follows
// the countdown at once. Until deliverTo() names the writer, what the sources hear is let go: the writer would
// leave out whatever comes before the first frame anyway.
class RecordingSound {
public:
    // Finds the sources and opens them. Throws PulseError: NoOutput (system audio without a default sink),
    // SourceNotFound (no microphone, or the chosen one is gone), ConnectFailed, StreamFailed. A failed open leaves
    // nothing running.
    explicit RecordingSound(const CaptureOptions& options);
    // Opens them on the global thread pool (the sound server's round trips stay off the caller's thread); the
    // future holds the sources or the PulseError.
    static QFuture<std::shared_ptr<RecordingSound>> openAhead(const CaptureOptions& options);
    // Stops both sources.
    ~RecordingSound();
    RecordingSound(const RecordingSound&) = delete;
    RecordingSound& operator=(const RecordingSound&) = delete;

    // Whether these are the sources `options` ask for: the same tracks and the same chosen microphone.
    bool serves(const CaptureOptions& options) const;

    // From now on every chunk goes to the writer's tracks; the writer must outlive the sources (stop() first).
    void deliverTo(RecordingWriter* writer);
    // Waits until each source delivered sound, at most `timeoutSeconds` each; a source that stays silent longer is
    // logged and not waited for (its track begins with silence).
    void waitUntilHeard(double timeoutSeconds) const;
    // Ends both sources; nothing reaches the writer after it returns. Twice is harmless.
    void stop();

    // The captures, for their gaps and failures; null for a track not recorded.
    const AudioCapture* systemAudio() const { return m_systemAudio.get(); }
    const AudioCapture* microphone() const { return m_microphone.get(); }
    // When each source delivered its first sound, on the capture clock (Support/Clock.h); nothing before it did
    // and for a track not recorded.
    std::optional<double> systemAudioHeardAt() const;
    std::optional<double> microphoneHeardAt() const;

private:
    CaptureOptions m_options;
    std::atomic<RecordingWriter*> m_writer { nullptr };
    std::atomic<double> m_systemAudioHeard { -1 };
    std::atomic<double> m_microphoneHeard { -1 };
    // Declared after what their handlers use, so they stop first.
    std::unique_ptr<OwnPlaybackDiversion> m_ownPlayback; // while system audio is recorded
    std::unique_ptr<AudioCapture> m_systemAudio;
    std::unique_ptr<AudioCapture> m_microphone;
};

} // namespace tavrin
