#include "Capture/RecordingSound.h"

#include "Capture/RecordingWriter.h"
#include "Platform/Pulse/AudioCapture.h"
#include "Platform/Pulse/AudioDevices.h"
#include "Platform/Pulse/OwnPlaybackDiversion.h"
#include "Platform/Pulse/PulseError.h"
#include "Support/Clock.h"
#include "Support/Log.h"

#include <QPromise>
#include <QThreadPool>

namespace tavrin {

namespace {

// Notes the first chunk's arrival once.
void noteHeard(std::atomic<double>& heard)
{
    double none = -1;
    heard.compare_exchange_strong(none, monotonicSeconds());
}

std::optional<double> heardAt(const std::atomic<double>& heard)
{
    const double at = heard.load();
    return at < 0 ? std::nullopt : std::optional<double>(at);
}

} // namespace

RecordingSound::RecordingSound(const CaptureOptions& options)
    : m_options(options)
{
    if (!options.captureSystemAudio && !options.captureMicrophone)
        return;
    // The sources are found before anything is opened, so a missing one leaves nothing behind.
    const AudioDevices devices = AudioDevices::query();
    QString systemSource;
    QString microphoneSource;
    if (options.captureSystemAudio) {
        systemSource = devices.systemAudioSource();
        if (systemSource.isEmpty())
            throw PulseError(PulseError::Kind::NoOutput);
    }
    if (options.captureMicrophone) {
        if (options.microphoneDeviceID)
            microphoneSource = *options.microphoneDeviceID;
        else if (const auto microphone = devices.defaultMicrophone())
            microphoneSource = microphone->name;
        else
            throw PulseError(PulseError::Kind::SourceNotFound, QStringLiteral("no microphone"));
    }

    try {
        if (options.captureSystemAudio) {
            m_ownPlayback = std::make_unique<OwnPlaybackDiversion>(systemSource);
            m_systemAudio = std::make_unique<AudioCapture>(systemSource, [this](AudioChunk&& chunk) {
                noteHeard(m_systemAudioHeard);
                if (RecordingWriter* writer = m_writer.load())
                    writer->appendSystemAudio(std::move(chunk));
            });
            // Taken again after a restart of the sound server like the microphone, once the program's own playback
            // is moved off the sink again on the new server (the diversion ended with the old one).
            m_systemAudio->setReopens(true, [this, systemSource] {
                m_ownPlayback.reset();
                m_ownPlayback = std::make_unique<OwnPlaybackDiversion>(systemSource);
            });
            m_systemAudio->start();
        }
        if (options.captureMicrophone) {
            m_microphone = std::make_unique<AudioCapture>(microphoneSource, [this](AudioChunk&& chunk) {
                noteHeard(m_microphoneHeard);
                if (RecordingWriter* writer = m_writer.load())
                    writer->appendMicrophone(std::move(chunk));
            });
            // A sound server that restarts (as PipeWire does on an upgrade) ends the stream: the microphone is
            // taken again when it is back, and the writer fills the gap with silence, so what follows keeps its
            // time.
            m_microphone->setReopens(true);
            m_microphone->start();
        }
    } catch (...) {
        stop();
        throw;
    }
}

QFuture<std::shared_ptr<RecordingSound>> RecordingSound::openAhead(const CaptureOptions& options)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<RecordingSound>>>();
    QFuture<std::shared_ptr<RecordingSound>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, options] {
        try {
            promise->addResult(std::make_shared<RecordingSound>(options));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

RecordingSound::~RecordingSound()
{
    stop();
}

bool RecordingSound::serves(const CaptureOptions& options) const
{
    return options.captureSystemAudio == m_options.captureSystemAudio
        && options.captureMicrophone == m_options.captureMicrophone
        && (!options.captureMicrophone || options.microphoneDeviceID == m_options.microphoneDeviceID);
}

void RecordingSound::deliverTo(RecordingWriter* writer)
{
    m_writer = writer;
}

void RecordingSound::waitUntilHeard(double timeoutSeconds) const
{
    for (const AudioCapture* capture : { m_systemAudio.get(), m_microphone.get() })
        if (capture && !capture->waitUntilHeard(timeoutSeconds))
            qCWarning(log::session).noquote() << "no sound from" << capture->sourceName() << "yet; recording anyway";
}

void RecordingSound::stop()
{
    if (m_systemAudio)
        m_systemAudio->stop();
    m_ownPlayback.reset(); // only once nothing more is recorded
    if (m_microphone)
        m_microphone->stop();
}

std::optional<double> RecordingSound::systemAudioHeardAt() const
{
    return heardAt(m_systemAudioHeard);
}

std::optional<double> RecordingSound::microphoneHeardAt() const
{
    return heardAt(m_microphoneHeard);
}

} // namespace tavrin
