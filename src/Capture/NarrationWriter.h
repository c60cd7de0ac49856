#pragma once

#include <QString>

#include <memory>

namespace tavrin {

struct AudioChunk;

// Writes a narration take: the microphone's 48 kHz stereo float chunks, one after another as they come, into an
// AAC file in an MPEG-4 container (.m4a). Encoding and writing run on the writer's own thread ("tavrin.narrate");
// append() only queues, so the sound server's thread never waits, and no sound is dropped.
class NarrationWriter {
public:
    // Creates the file (replacing one of that name). Throws Error when the file or the encoder cannot be made.
    explicit NarrationWriter(const QString& path);
    // Cancels when neither finish() nor cancel() was called.
    ~NarrationWriter();
    NarrationWriter(const NarrationWriter&) = delete;
    NarrationWriter& operator=(const NarrationWriter&) = delete;

    // Any thread.
    void append(const AudioChunk& chunk);
    // Encodes what is queued, ends the file and closes it. Throws Error when anything failed while writing. Blocks.
    void finish();
    // Stops at once and closes the file as it stands (the caller deletes it). Blocks until the thread ended.
    void cancel();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
