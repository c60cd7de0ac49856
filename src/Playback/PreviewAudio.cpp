/*
 * Plays a composition's sound from a chosen time on and reports how far the listener has got.
 * start() resets the shared position and posts to Playout, which cuts the composition with
 * soundFrom(), puts a mixer behind a pull device and hands that to the sink. A timer then adds the
 * sink's played seconds to the start time and writes the sum back under the mutex, and time()
 * extrapolates from it.
 */
#include "Playback/PreviewAudio.h"

#include "Export/AudioMixer.h"
#include "Support/Clock.h"
#include "Support/Log.h"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tavrin {
namespace {

constexpr double kSinkBufferSeconds = 0.2;
constexpr int kSampleMs = 10;
// Between samples the time runs on; a sink that stops delivering holds the time after this much.
constexpr double kLongestExtrapolation = 0.1;

// What the sink pulls: the mixer's planar samples, interleaved. Sequential and read-only; 0 bytes at the end.
class MixerDevice : public QIODevice {
public:
    explicit MixerDevice(std::unique_ptr<AudioMixer> mixer)
        : m_mixer(std::move(mixer))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_mixer->position() >= m_mixer->sampleCount(); }
    qint64 bytesAvailable() const override
    {
        return (m_mixer->sampleCount() - m_mixer->position()) * AudioMixer::kChannelCount * qint64(sizeof(float))
            + QIODevice::bytesAvailable();
    }

protected:
    // maxSize counts bytes and a stereo float frame takes 8, so 4096 bytes ask for 512 frames. The
    // cap of 48000 frames keeps the count within int and bounds the scratch vectors.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const int count = int(std::min<qint64>(maxSize / qint64(2 * sizeof(float)), 48000));
        if (count <= 0)
            return 0;
        m_left.resize(std::size_t(count));
        m_right.resize(std::size_t(count));
        const int got = m_mixer->read(m_left.data(), m_right.data(), count);
        auto* out = reinterpret_cast<float*>(data);
        for (int i = 0; i < got; ++i) {
            out[2 * i] = m_left[std::size_t(i)];
            out[2 * i + 1] = m_right[std::size_t(i)];
        }
        return qint64(got) * 2 * qint64(sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<AudioMixer> m_mixer;
    std::vector<float> m_left;
    std::vector<float> m_right;
};

} // namespace

// The objects of one start, made, sampled and destroyed on the playout thread.
class PreviewAudio::Playout : public QObject {
public:
    explicit Playout(PreviewAudio& owner)
        : m_owner(owner)
    {
    }

    void start(double time, std::optional<AudioMix> mix)
    {
        // The old sink still pulls from the old device, so both go before new ones take their
        // place.
        stop();
        auto mixer = std::make_unique<AudioMixer>(soundFrom(m_owner.m_composition, time), mix);
        m_device = std::make_unique<MixerDevice>(std::move(mixer));
        QAudioFormat format;
        format.setSampleRate(AudioMixer::kSampleRate);
        format.setChannelCount(AudioMixer::kChannelCount);
        format.setSampleFormat(QAudioFormat::Float);
        m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
        // One second of stereo float at 48 kHz is 384000 bytes, so this asks for 76800.
        m_sink->setBufferSize(qsizetype(kSinkBufferSeconds * format.bytesForDuration(1000000)));
        m_sink->start(m_device.get());
        if (m_sink->error() != QAudio::NoError) {
            qCWarning(log::editor) << "the preview plays without sound: the sound output did not start"
                                   << m_sink->error();
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_position.failed = true;
            return;
        }
        // Made on the first start rather than in the constructor, so it belongs to the playout
        // thread; later starts reuse it.
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setInterval(kSampleMs);
            connect(m_timer, &QTimer::timeout, this, [this] { sample(); });
        }
        m_timer->start();
    }

    void stop()
    {
        if (m_timer)
            m_timer->stop();
        // The sink goes before the device, which it holds only by raw pointer.
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_device.reset();
    }

private:
    void sample()
    {
        if (!m_sink)
            return;
        const double played = double(m_sink->processedUSecs()) / 1e6;
        // An underrun means that data came late, so it does not count as a failure.
        const bool failed = m_sink->error() != QAudio::NoError && m_sink->error() != QAudio::UnderrunError;
        // Both conditions are needed: the mixer reaches its end while the sink still plays its
        // buffer, and the sink also idles when it merely runs dry.
        const bool finished = m_device->atEnd() && m_sink->state() == QAudio::IdleState;
        std::lock_guard lock(m_owner.m_mutex);
        Position& position = m_owner.m_position;
        const double heard = position.start + played;
        // sampledAt moves only when the position does, so a stalled sink's last sample ages until
        // time() reaches the extrapolation limit.
        if (heard != position.heard) {
            position.heard = heard;
            position.sampledAt = monotonicSeconds();
        }
        position.failed = position.failed || failed;
        position.finished = finished;
    }

    PreviewAudio& m_owner;
    std::unique_ptr<MixerDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
    QTimer* m_timer = nullptr;
};

// m_hasSound reads the member because the parameter has been moved from, so m_composition must
// stay declared before it.
PreviewAudio::PreviewAudio(CutComposition composition, std::optional<AudioMix> mix)
    : m_composition(std::move(composition))
    , m_hasSound(std::any_of(m_composition.audio.begin(), m_composition.audio.end(),
          [](const CompositionAudioTrack& track) { return !track.segments.empty(); }))
{
    m_position.mix = std::move(mix);
    m_thread.setObjectName(QStringLiteral("tavrin.playout"));
    m_thread.start();
    m_playout = new Playout(*this);
    m_playout->moveToThread(&m_thread);
}

PreviewAudio::~PreviewAudio()
{
    // Blocks until the playout thread has destroyed its own sink and timer. That needs its event
    // loop, so quit() comes after; called from the playout thread itself, this would deadlock.
    QMetaObject::invokeMethod(
        m_playout,
        [this] {
            m_playout->stop();
            delete m_playout;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void PreviewAudio::start(double time)
{
    std::optional<AudioMix> mix;
    {
        std::lock_guard lock(m_mutex);
        mix = m_position.mix;
        m_position.playing = true;
        m_position.failed = false;
        m_position.finished = false;
        m_position.start = time;
        m_position.heard = time;
        m_position.sampledAt = monotonicSeconds();
    }
    QMetaObject::invokeMethod(m_playout, [this, time, mix] { m_playout->start(time, mix); });
}

void PreviewAudio::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_position.playing = false;
    }
    QMetaObject::invokeMethod(m_playout, [this] { m_playout->stop(); });
}

void PreviewAudio::setMix(std::optional<AudioMix> mix)
{
    std::lock_guard lock(m_mutex);
    m_position.mix = std::move(mix);
}

std::optional<double> PreviewAudio::time() const
{
    std::lock_guard lock(m_mutex);
    if (!m_position.playing || m_position.failed)
        return std::nullopt;
    if (m_position.heard == m_position.start)
        return m_position.start; // nothing heard yet
    // A position of 12.0 sampled 0.03 s ago gives 12.03; sampled 0.5 s ago, it gives 12.1.
    return m_position.heard + std::min(monotonicSeconds() - m_position.sampledAt, kLongestExtrapolation);
}

bool PreviewAudio::finished() const
{
    std::lock_guard lock(m_mutex);
    return m_position.playing && m_position.finished;
}

// Works in ticks on copies of the segments. With from at 110, a segment at output 100 that plays
// 80 source ticks in 40 loses 10 output and 20 source ticks, leaving 60 played in 30 at output 0.
// One that starts at 150 just moves to 40.
CutComposition PreviewAudio::soundFrom(const CutComposition& composition, double time)
{
    const MediaTicks from = std::clamp<MediaTicks>(ticksFromSeconds(time), 0, composition.duration);
    CutComposition sound;
    sound.isCaptureMovie = composition.isCaptureMovie;
    sound.duration = composition.duration - from;
    for (const CompositionAudioTrack& track : composition.audio) {
        CompositionAudioTrack cut { track.plan, {} };
        for (CompositionSegment segment : track.segments) {
            if (segment.outputEnd() <= from)
                continue;
            const MediaTicks into = from - segment.outputStart;
            if (into > 0) {
                // An open-ended segment has no lengths to shorten, and its source advances one
                // tick per output tick.
                if (segment.isOpenEnded()) {
                    segment.sourceStart += into;
                } else {
                    // Scaled before either length shrinks, since the two full lengths together
                    // give the segment's speed.
                    const MediaTicks sourceInto = scaledTicks(into, *segment.outputLength, *segment.sourceLength);
                    segment.sourceStart += sourceInto;
                    *segment.sourceLength -= sourceInto;
                    *segment.outputLength -= into;
                }
                segment.outputStart = 0;
            } else {
                segment.outputStart -= from;
            }
            cut.segments.push_back(segment);
        }
        // A track left without segments is kept, so the tracks hold the same indexes as in the
        // full composition.
        sound.audio.push_back(std::move(cut));
    }
    return sound;
}

} // namespace tavrin
