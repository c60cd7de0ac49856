/*
 * Encodes interleaved float samples to AAC and writes them to a file on a thread of its own, so
 * the thread that delivers sound only copies chunks into a queue. The constructor opens the
 * encoder and the file first and starts the thread afterwards; from then until it is joined, that
 * thread alone uses them. It cuts the chunks into frames of the encoder's size and carries the
 * remainder over to the next chunk. Finishing writes out everything queued, cancelling drops it,
 * and an error on the thread is kept until finish throws it.
 */
#include "Capture/NarrationWriter.h"

#include "Capture/LiveMovie.h"
#include "Platform/Media/MediaLog.h"
#include "Platform/Media/MediaOwners.h"
#include "Platform/Pulse/AudioCapture.h"
#include "Support/Error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace tavrin {

namespace {

constexpr int kSampleRate = AudioCapture::kSampleRate;
constexpr int kChannels = AudioCapture::kChannels;
constexpr int64_t kBitRate = 160000;

// FFmpeg reports failure as a negative number; zero and above pass. The step's name goes into the
// detail, as in "writing the header: ..." followed by FFmpeg's own text.
void check(int result, const char* what)
{
    if (result < 0)
        throw Error(QStringLiteral("The narration could not be written."),
            QStringLiteral("%1: %2").arg(QString::fromLatin1(what), ffmpegErrorText(result)));
}

} // namespace

struct NarrationWriter::Private {
    MuxerContext muxer;
    EncoderContext encoder;
    // Belongs to the muxer and is invalid once that is reset.
    AVStream* stream = nullptr;
    FrameHandle frame;
    PacketHandle packet;

    // Shared: guarded by lock.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::vector<float>> queue;
    // Neither flag is cleared again, so a writer serves for one file only.
    bool finishing = false;
    bool cancelling = false;
    // Empty means that nothing failed.
    QString failure;

    // Writer thread only (after the constructor).
    std::thread thread;
    std::vector<float> pending; // interleaved, less than one encoder frame
    int64_t written = 0; // sample frames handed to the encoder

    void open(const QString& path)
    {
        try {
            muxer = LiveMovie::create(path, "ipod");
        } catch (const LiveMovie::Failure& failure) {
            throw Error(QStringLiteral("The narration could not be written."), failure.message());
        }
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            check(AVERROR_ENCODER_NOT_FOUND, "finding the AAC encoder");
        encoder.reset(avcodec_alloc_context3(codec));
        if (!encoder)
            throw std::bad_alloc();
        // Planar floats, one plane per channel, whereas chunks arrive interleaved; send()
        // separates them.
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = kSampleRate;
        av_channel_layout_default(&encoder->ch_layout, kChannels);
        encoder->bit_rate = kBitRate;
        encoder->time_base = AVRational { 1, kSampleRate };
        // Has to be set before the encoder opens: the codec's setup data then goes into the file's
        // header instead of the stream.
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder.get(), codec, nullptr), "starting the AAC encoder");
        stream = avformat_new_stream(muxer.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        // Copied only after opening, when the encoder has filled in its setup data, and before the
        // header, which is written from it.
        check(avcodec_parameters_from_context(stream->codecpar, encoder.get()), "describing the sound");
        stream->time_base = encoder->time_base;
        check(avformat_write_header(muxer.get(), nullptr), "writing the header");
        frame = makeFrame();
        packet = makePacket();
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "tavrin.narrate");
        try {
            for (;;) {
                std::deque<std::vector<float>> chunks;
                bool done = false;
                {
                    std::unique_lock guard(lock);
                    wake.wait(guard, [this] { return cancelling || finishing || !queue.empty(); });
                    // Checked first, so a cancel wins over a finish and over chunks still waiting.
                    if (cancelling)
                        return;
                    // Taking the whole queue at once keeps the lock short, and append() does not
                    // wait for the encoder. The finishing flag is read under the same lock, and
                    // append() refuses chunks once it is set, so this batch is the last one when
                    // done is true.
                    chunks.swap(queue);
                    done = finishing;
                }
                for (const std::vector<float>& chunk : chunks)
                    encode(chunk);
                if (done) {
                    end();
                    return;
                }
            }
        } catch (const Error& error) {
            std::lock_guard guard(lock);
            failure = error.detail();
        }
    }

    void encode(const std::vector<float>& samples)
    {
        pending.insert(pending.end(), samples.begin(), samples.end());
        // With a frame size of 1024 and two channels a frame takes 2048 samples: 5000 pending
        // samples give two frames and leave 904 for the next call.
        const size_t frameSamples = size_t(encoder->frame_size) * kChannels;
        size_t used = 0;
        while (pending.size() - used >= frameSamples) {
            send(pending.data() + used, encoder->frame_size);
            used += frameSamples;
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
    }

    // One encoder frame (the last may be shorter) from interleaved samples.
    void send(const float* samples, int count)
    {
        // Drops the previous buffer and clears the fields, which is why they are all set again for
        // each frame. Format, count and layout must be in place before the buffer is allocated, as
        // they determine its size.
        av_frame_unref(frame.get());
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kSampleRate;
        check(av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout), "describing the sound");
        check(av_frame_get_buffer(frame.get(), 0), "making a sound frame");
        for (int channel = 0; channel < kChannels; ++channel) {
            auto* plane = reinterpret_cast<float*>(frame->extended_data[channel]);
            for (int i = 0; i < count; ++i)
                plane[i] = samples[i * kChannels + channel];
        }
        // Counted in sample frames, matching the encoder's time base of 1 / kSampleRate: frames of
        // 1024 start at 0, 1024, 2048.
        frame->pts = written;
        written += count;
        check(avcodec_send_frame(encoder.get(), frame.get()), "encoding the sound");
        drain();
    }

    void drain()
    {
        for (;;) {
            const int result = avcodec_receive_packet(encoder.get(), packet.get());
            // Neither is an error: the encoder wants more input first, or it has been flushed and
            // is empty.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            check(result, "encoding the sound");
            // Writing the header may have changed the stream's time base, so the encoder's times
            // are converted to it.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(muxer.get(), packet.get()), "writing the sound");
        }
    }

    void end()
    {
        if (!pending.empty())
            send(pending.data(), int(pending.size() / kChannels));
        pending.clear();
        // A null frame tells the encoder that no more sound comes, and drain() then collects what
        // it still holds. The trailer has to wait for those packets.
        check(avcodec_send_frame(encoder.get(), nullptr), "finishing the sound");
        drain();
        check(av_write_trailer(muxer.get()), "finishing the file");
        // Closed here explicitly so that an error in closing is reported too.
        check(avio_closep(&muxer->pb), "closing the file");
    }

    void stop(bool cancel)
    {
        {
            std::lock_guard guard(lock);
            (cancel ? cancelling : finishing) = true;
        }
        wake.notify_one();
        // Waits until the thread has written the rest or noticed the cancel. Only then may the
        // encoder and the muxer go, since the thread uses them without a lock.
        if (thread.joinable())
            thread.join();
        encoder.reset();
        muxer.reset();
    }
};

NarrationWriter::NarrationWriter(const QString& path)
    : d(std::make_unique<Private>())
{
    prepareFfmpeg();
    // If opening throws, no thread has been started yet that would have to be joined.
    d->open(path);
    d->thread = std::thread([p = d.get()] { p->run(); });
}

NarrationWriter::~NarrationWriter()
{
    // Still joinable means that neither finish() nor cancel() was called; destroying a joinable
    // std::thread would end the process.
    if (d->thread.joinable())
        cancel();
}

void NarrationWriter::append(const AudioChunk& chunk)
{
    {
        std::lock_guard guard(d->lock);
        if (d->finishing || d->cancelling)
            return;
        d->queue.push_back(chunk.samples);
    }
    d->wake.notify_one();
}

void NarrationWriter::finish()
{
    // Returns after the thread has ended, so the failure read below is final.
    d->stop(false);
    std::lock_guard guard(d->lock);
    if (!d->failure.isEmpty())
        throw Error(QStringLiteral("The narration could not be written."), d->failure);
}

void NarrationWriter::cancel()
{
    d->stop(true);
}

} // namespace tavrin
