#pragma once

#include "Export/AudioMixer.h"
#include "Platform/Media/MediaOwners.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace tavrin {

class ExportMuxer;
struct ExportSettings;
struct RecordingProject;

// The sound of an MP4 export: the composition's audio mixed with the project's volumes and the export's gains
// (AudioMixer), encoded as AAC (48 kHz stereo, 160 kb/s) into the export's file, continuous from time 0 to the
// end of the composition. Encoding runs on a thread of its own ("tavrin.exaudio") alongside the render loop,
// which paces it: the sound runs at most kLeadSeconds ahead of the picture written so far, so the file
// interleaves evenly and little waits in memory.
//
// Owned by the exporter for one export, used from its thread; the sound's thread only mixes, encodes and hands
// packets to the muxer.
class ExportAudio {
public:
    static constexpr std::int64_t kBitRate = 160'000;
    static constexpr double kLeadSeconds = 1.0;

    // The sound of an export, with its stream added to the muxer (call before ExportMuxer::start()), or nullptr
    // when no sound will be written: the settings leave it out, the composition has nothing to play, or no AAC
    // encoder can be opened (logged); the file then has no audio stream at all.
    static std::unique_ptr<ExportAudio> prepare(const RecordingProject& project, const CutComposition& composition,
        const ExportSettings& settings, ExportMuxer& muxer);
    // Stops the thread (cancel()) unless finish() ended it.
    ~ExportAudio();

    ExportAudio(const ExportAudio&) = delete;
    ExportAudio& operator=(const ExportAudio&) = delete;

    // Starts the sound's thread; after ExportMuxer::start().
    void start();
    // The picture is written up to this output time: the sound may go on to kLeadSeconds after it.
    void allowUntil(double seconds);
    // Rethrows the sound's failure (an encoder or muxer error) once it has one; the render loop asks every frame.
    void throwIfFailed();
    // Lets the rest of the sound through, waits until it is encoded and written (the encoder flushed), and
    // rethrows its failure.
    void finish();
    // Stops the thread and waits for it; nothing more is written. Safe to call more than once.
    void cancel();

private:
    ExportAudio(std::unique_ptr<AudioMixer> mixer, EncoderContext encoder, ExportMuxer& muxer, int stream);
    void run();
    void encode(AVFrame* frame, AVPacket& packet);
    bool waitForRoom(std::int64_t position);

    std::unique_ptr<AudioMixer> m_mixer; // sound thread only, once started
    EncoderContext m_encoder; // sound thread only, once started
    ExportMuxer& m_muxer;
    int m_stream;
    std::thread m_thread;

    // Guarded by m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::int64_t m_allowedSample = 0; // the sound may be encoded up to here
    bool m_stopping = false;
    std::exception_ptr m_failure;
};

} // namespace tavrin
