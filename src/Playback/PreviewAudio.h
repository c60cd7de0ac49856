#pragma once

#include "Composition/CutComposition.h"

#include <QThread>

#include <memory>
#include <mutex>
#include <optional>

namespace tavrin {

// The sound of the preview: the composition's tracks mixed by the export's own mixer (each clip at its speed with
// the pitch kept), played through Qt Multimedia's QAudioSink on the default output, 48 kHz stereo float. The
// sound heard is the preview's master clock: time() is the output time being heard now, from the sink's played
// position, so the picture follows the loudspeaker rather than the other way round.
//
// Thread "tavrin.playout" owns the sink, the mixer and the device the sink pulls from (the mixer decodes as the
// sink asks, about 0.2 s ahead). start/stop/setMix only post work to it; time() and finished() read a sample
// of the sink's position taken there every 10 ms. A sink that cannot play (no sound server) leaves time()
// without an answer, so the preview runs on the monotonic clock; that is logged, never reported.
//
// Any thread may call every member; the destructor stops the sound and joins the thread.
class PreviewAudio {
public:
    PreviewAudio(CutComposition composition, std::optional<AudioMix> mix);
    ~PreviewAudio();

    PreviewAudio(const PreviewAudio&) = delete;
    PreviewAudio& operator=(const PreviewAudio&) = delete;

    // Whether any track has something to play.
    bool hasSound() const noexcept { return m_hasSound; }

    // Plays from an output time on (whatever played before stops).
    void start(double time);
    void stop();
    // New volumes, heard from the next start on.
    void setMix(std::optional<AudioMix> mix);

    // The output time being heard; absent while stopped or when the sink does not play. Until the first sound
    // reaches the server it is the start time.
    std::optional<double> time() const;
    // Whether everything up to the composition's end has been played since the last start.
    bool finished() const;

    // The composition from an output time on, moved to start at 0 (its sound only). Cut segments keep their
    // speed: the source skips what the cut-off head would have played.
    static CutComposition soundFrom(const CutComposition& composition, double time);

private:
    class Playout;

    const CutComposition m_composition;
    const bool m_hasSound;
    QThread m_thread;
    Playout* m_playout; // lives on m_thread

    // Shared with the playout thread, guarded by m_mutex.
    struct Position {
        bool playing = false;
        bool failed = false;
        bool finished = false;
        double start = 0; // output time of the first sample of this start
        double heard = 0; // output time heard at the last sample
        double sampledAt = 0; // monotonic seconds of that sample
        std::optional<AudioMix> mix;
    };
    mutable std::mutex m_mutex;
    Position m_position;
};

} // namespace tavrin
