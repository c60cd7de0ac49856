#pragma once

#include "Composition/CutComposition.h"
#include "Platform/Media/MediaOwners.h"

#include <QString>

#include <cstdint>

struct AVFilterContext;

namespace tavrin {

// Decodes the sound of one composition segment as it plays on the output timeline: the segment's source range
// of one audio stream, converted to 48 kHz stereo float and brought to the segment's speed with the pitch kept
// (libavfilter's atempo, chained where one stage cannot reach the factor). Sample 0 of the output is the
// segment's output start. Used by AudioMixer, one owner at a time, on the owner's thread.
//
// Where the file has no sound (before its audio begins, in holes of more than 20 ms) the output is silence,
// so what follows stays in place. A mono source plays on both channels at full level.
class AudioSegmentReader {
public:
    static constexpr int kSampleRate = 48000;

    // Opens the file through openMediaInput() and the stream's decoder and moves to the segment's start.
    // Throws MediaInputError for a file that cannot be opened, Error when the file has no such audio stream
    // or its sound cannot be decoded.
    explicit AudioSegmentReader(const CompositionSegment& segment);
    ~AudioSegmentReader();

    AudioSegmentReader(const AudioSegmentReader&) = delete;
    AudioSegmentReader& operator=(const AudioSegmentReader&) = delete;

    // The next samples of the segment's sound, planar (left, right), up to `count`; fewer only at the end of
    // the sound (the end of the source range, of the file, or a decoding error, which is logged once).
    int read(float* left, float* right, int count);

    // Stretches an atempo chain whose stages are each within FFmpeg's 0.5 … 2 for a tempo factor (source
    // length over output length): "" for 1, "atempo=2,atempo=1.5" for 3, "atempo=0.5,atempo=0.8" for 0.4.
    static QString tempoChain(double factor);

private:
    void openInput();
    bool buildGraph(const AVFrame& first);
    bool feed();
    void endFeeding();
    void warnOnce(const char* what, int code);

    CompositionSegment m_segment;
    DemuxerContext m_input;
    DecoderContext m_decoder;
    PacketHandle m_packet;
    FrameHandle m_decoded;
    FrameHandle m_filtered;
    int m_stream = -1;
    std::int64_t m_originInStream = 0; // the file's time 0 in the stream's time base
    bool m_seeked = false;
    bool m_restarted = false;
    bool m_draining = false; // the decoder was told there is no more input
    bool m_fedAll = false; // the graph was told there is no more input
    bool m_ended = false;
    bool m_warned = false;
    std::int64_t m_nextInputPts = 0; // in input samples from time 0, for frames without a timestamp
    std::int64_t m_startInput = 0; // segment start and end in input samples from time 0
    std::int64_t m_endInput = INT64_MAX;
    int m_inputRate = 0;
    bool m_mono = false; // the filters give one channel, played on both

    FilterGraph m_graph;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    int m_filteredOffset = 0; // samples of m_filtered already handed out
};

} // namespace tavrin
