#pragma once

#include <QString>
#include <memory>

namespace tavrin {

// Keeps this process's own playback off a sink while that sink's monitor is recorded as system audio, so a
// recording never hears Tavrin itself (a preview, a sound effect), whichever library plays it.
//
// While the object exists, every playback stream (sink input) on the recorded sink whose client belongs to this
// process (its application.process.id and application.process.host, which libpulse sets for every client) is
// moved to a private null sink made for the purpose, which nobody hears: Tavrin is silent to the user meanwhile.
// Streams that start later, or come back to the sink, are moved as soon as the server announces them (a stream
// that starts during the recording can be heard for the few milliseconds that takes). Other programs' streams,
// the sink and the default sink are never touched. The destructor moves the streams still on the private sink
// back to the recorded sink (to the default sink when that is gone) and removes the private sink; a private sink
// left behind by a process that ended without that (a crash) is removed by the next diversion.
//
// Nothing here fails: a step the server refuses (no null-sink module, a refused move) is logged once and the rest
// goes on; Tavrin's own sound may then be heard in the recording. Uses a connection of its own; construct and
// destroy on one thread, which blocks for a few round trips to the server.
class OwnPlaybackDiversion {
public:
    // monitorSource: the recorded monitor source (AudioDevices::systemAudioSource()); returns once the streams
    // playing now have been moved.
    explicit OwnPlaybackDiversion(const QString& monitorSource);
    ~OwnPlaybackDiversion();
    OwnPlaybackDiversion(const OwnPlaybackDiversion&) = delete;
    OwnPlaybackDiversion& operator=(const OwnPlaybackDiversion&) = delete;

    // Removes the private sinks of this host's processes that ended without removing theirs (a crash, a kill),
    // as a diversion does before it starts. For the application's start, so none lingers in sound settings
    // until the next recording. Nothing fails: without a server nothing is done. Blocks for a few round trips.
    static void removeAbandonedSinks();

    // The private sink's name while it exists; empty when it could not be made.
    QString privateSinkName() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
