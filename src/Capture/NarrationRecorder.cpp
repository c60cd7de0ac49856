/*
 * Takes one narration at a time from request to finished file. A start counts in on a one-second
 * timer, then opens the microphone and the file on a pool thread, and recording begins once that
 * work has come back. What was opened lives in a shared Running object, whose capture callback
 * feeds each chunk to the file writer and to the level reader that the tick polls. Finishing hands
 * this object to a pool thread that closes, measures and keeps or deletes the file, while
 * cancelling a running take discards it on the spot.
 */
#include "Capture/NarrationRecorder.h"

#include "Capture/NarrationWriter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Pulse/AudioCapture.h"
#include "Platform/Pulse/AudioDevices.h"
#include "Platform/Pulse/PulseError.h"
#include "Support/AtomicFile.h"
#include "Support/Clock.h"
#include "Support/Continuation.h"
#include "Support/Log.h"

#include <QAudioFormat>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tavrin {

namespace {

QString sentence(NarrationRecorder::Failure::Kind kind)
{
    switch (kind) {
    case NarrationRecorder::Failure::Kind::noMicrophone:
        return QStringLiteral("No microphone is available.");
    case NarrationRecorder::Failure::Kind::denied:
        return QStringLiteral("Tavrin needs access to the microphone to record narration.");
    case NarrationRecorder::Failure::Kind::couldNotStart:
        break;
    }
    return QStringLiteral("The microphone could not be started.");
}

// Describes the raw bytes given to the level reader, so it has to match the samples AudioCapture
// delivers: the reader knows their layout only from this.
QAudioFormat captureFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudioCapture::kSampleRate);
    format.setChannelCount(AudioCapture::kChannels);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

} // namespace

NarrationRecorder::Failure::Failure(Kind kind, QString detail)
    : Error(sentence(kind), std::move(detail))
    , m_kind(kind)
{
}

// The microphone's capture, the file it goes into and the level of what it hears; shared with the capture's
// thread, which writes and measures each chunk.
struct NarrationRecorder::Running {
    QString destination;
    LevelReader reader;
    std::unique_ptr<NarrationWriter> writer;
    // Declared last so that it is destroyed first, before the writer and the reader its callback
    // uses.
    std::unique_ptr<AudioCapture> capture;

    // Stops the microphone, then drops the file.
    void discard()
    {
        // The capture stops first because it feeds the writer. Cancelling then joins the writer's
        // thread and lets go of the file before it is removed. Either pointer is still empty when
        // open failed before making it.
        if (capture)
            capture->stop();
        if (writer)
            writer->cancel();
        QFile::remove(destination);
    }

    // On a pool thread: opens the microphone and the file. Throws Failure or FileError; leaves nothing behind.
    static std::shared_ptr<Running> open(const std::optional<QString>& deviceID, const QString& destination)
    {
        auto running = std::make_shared<Running>();
        running->destination = destination;
        try {
            QString source;
            try {
                const AudioDevices devices = AudioDevices::query();
                for (const AudioSourceInfo& microphone : devices.microphones())
                    if (deviceID && microphone.name == *deviceID)
                        source = microphone.name;
                // Empty here means that no name was asked for or that none matched. If it stays
                // empty after this, there is no microphone to record.
                if (source.isEmpty())
                    if (const std::optional<AudioSourceInfo> microphone = devices.defaultMicrophone())
                        source = microphone->name;
            } catch (const PulseError& error) {
                throw Failure(Failure::Kind::couldNotStart, error.detail());
            }
            if (source.isEmpty())
                throw Failure(Failure::Kind::noMicrophone);
            const QString folder = QFileInfo(destination).absolutePath();
            try {
                AtomicFile::makeFolder(folder);
            } catch (const FileError& error) {
                throw FileError(QStringLiteral("The folder for the narration could not be made."), error.message());
            }
            try {
                running->writer = std::make_unique<NarrationWriter>(destination);
            } catch (const Error& error) {
                throw Failure(Failure::Kind::couldNotStart, error.detail());
            }
            // A plain pointer, because a shared one held by the callback would make the object
            // keep itself alive through its own capture.
            Running* self = running.get();
            const QAudioFormat format = captureFormat();
            running->capture = std::make_unique<AudioCapture>(source, [self, format](AudioChunk&& chunk) {
                self->writer->append(chunk);
                // The byte array borrows the chunk's memory instead of copying it, so it is valid
                // only during this call.
                self->reader.read(QByteArray::fromRawData(reinterpret_cast<const char*>(chunk.samples.data()),
                                      qsizetype(chunk.samples.size() * sizeof(float))),
                    format);
            });
            // Starting comes last, since the callback needs the writer from the first chunk on.
            try {
                running->capture->start();
            } catch (const PulseError& error) {
                // A stream the server refuses is how a microphone without access shows here.
                throw Failure(error.kind() == PulseError::Kind::SourceNotFound ? Failure::Kind::noMicrophone
                        : error.kind() == PulseError::Kind::StreamFailed       ? Failure::Kind::denied
                                                                               : Failure::Kind::couldNotStart,
                    error.detail());
            }
        } catch (...) {
            // Undoes whatever had been opened by then, including a file left by a writer whose
            // constructor threw, and passes the error on unchanged.
            running->discard();
            throw;
        }
        return running;
    }
};

NarrationRecorder::NarrationRecorder(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_countTimer(new QTimer(this))
{
    // 1000 / 30 rounds to 33 ms, so ticks come slightly faster than 30 a second; elapsed and the
    // peaks go by the clock and do not drift with it.
    m_timer->setInterval(int(std::lround(kTickSeconds * 1000)));
    connect(m_timer, &QTimer::timeout, this, &NarrationRecorder::tick);
    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(1000);
    // The timer fires once and countIn starts it again. A countdown of 3 shows 3 at once, then 2
    // and 1, and the third firing calls countIn(0), which begins the recording.
    connect(m_countTimer, &QTimer::timeout, this, [this] { countIn(m_phase.remaining - 1); });
}

NarrationRecorder::~NarrationRecorder()
{
    cancel();
}

QFuture<void> NarrationRecorder::start(
    const std::optional<QString>& deviceID, const QString& destination, int countdown)
{
    // The phase alone is not enough: without a count-in it stays idle while the microphone opens,
    // and m_starting marks that time. The caller gets a future that has already finished without
    // an error.
    if (m_phase.kind != PhaseKind::idle || m_starting) {
        QPromise<void> ignored;
        ignored.start();
        ignored.finish();
        return ignored.future();
    }
    m_starting = std::make_shared<QPromise<void>>();
    m_starting->start();
    QFuture<void> future = m_starting->future();
    m_deviceID = deviceID;
    m_destination = destination;
    // Cleared only after the check above, so that an ignored call leaves the mark of a pending
    // start alone.
    m_abandoned = false;
    if (countdown < 1) {
        begin();
    } else {
        setPhase({ PhaseKind::countingIn, countdown });
        m_countTimer->start();
    }
    return future;
}

void NarrationRecorder::countIn(int remaining)
{
    // A count that arrives after the phase has moved on must not bring the count-in back.
    if (m_phase.kind != PhaseKind::countingIn)
        return;
    if (remaining < 1) {
        begin();
        return;
    }
    setPhase({ PhaseKind::countingIn, remaining });
    m_countTimer->start();
}

void NarrationRecorder::begin()
{
    // The task gets copies of the name and the path, so the pool thread touches no member of the
    // recorder. The continuation takes over the result and changes the state.
    continueWith(QtConcurrent::run([deviceID = m_deviceID, destination = m_destination] {
        return Running::open(deviceID, destination);
    }),
        this, [this](QFuture<std::shared_ptr<Running>> opened) {
            std::shared_ptr<Running> running;
            std::exception_ptr failure;
            try {
                running = opened.result();
            } catch (const QUnhandledException& unhandled) { // how QtConcurrent passes on what is not a QException
                failure = unhandled.exception();
            } catch (...) {
                failure = std::current_exception();
            }
            if (running && m_abandoned) { // a cancel or finish came meanwhile: nothing is kept
                running->discard();
                running.reset();
            }
            // Either opening failed or the take was given up. The start then ends in the idle
            // phase, and a failure is reported only if nobody had abandoned it.
            if (!running) {
                setPhase({});
                settleStart(m_abandoned ? nullptr : failure);
                return;
            }
            m_running = std::move(running);
            // Elapsed time counts from here, not from the first captured sample; the length of the
            // finished take is read from its file instead.
            m_startedAt = monotonicSeconds();
            m_ticks = 0;
            if (m_elapsed != 0) {
                m_elapsed = 0;
                emit elapsedChanged();
            }
            // The peaks of the previous take stay readable until this point, because tearDown does
            // not clear them.
            if (!m_peaks.isEmpty()) {
                m_peaks.clear();
                emit peaksChanged();
            }
            const QList<float> before = m_meter.history;
            m_meter.reset();
            if (m_meter.history != before)
                emit levelsChanged();
            // Set after the resets, so a listener to phaseChanged finds the values of the new take
            // and not those of the last one.
            setPhase({ PhaseKind::recording, 0 });
            m_timer->start();
            settleStart(nullptr);
        });
}

void NarrationRecorder::settleStart(std::exception_ptr failure)
{
    // The promise leaves the member before it finishes, so code woken by the future finds no start
    // pending. A second call finds nothing and returns.
    const std::shared_ptr<QPromise<void>> promise = std::exchange(m_starting, nullptr);
    if (!promise)
        return;
    if (failure)
        promise->setException(failure);
    promise->finish();
}

void NarrationRecorder::tick()
{
    if (!m_running)
        return;
    const double elapsed = monotonicSeconds() - m_startedAt;
    if (elapsed != m_elapsed) {
        m_elapsed = elapsed;
        emit elapsedChanged();
    }
    const QList<float> before = m_meter.history;
    m_meter.tick(m_running->reader.level(), monotonicSeconds());
    if (m_meter.history != before)
        emit levelsChanged();
    // A peak every kTicksPerPeak ticks' worth of the take's time, so ticks that come late do not lose peaks.
    const auto due = qsizetype(std::floor(elapsed / (kTicksPerPeak * kTickSeconds) + 1e-9));
    if (m_peaks.size() < due) {
        while (m_peaks.size() < due)
            m_peaks.append(m_meter.smoothed);
        emit peaksChanged();
    }
}

QFuture<std::optional<NarrationRecorder::Take>> NarrationRecorder::finish()
{
    if (m_phase.kind != PhaseKind::recording || !m_running) {
        cancel(); // counting in or starting: nothing is kept
        QPromise<std::optional<Take>> none;
        none.start();
        none.addResult(std::nullopt);
        none.finish();
        return none.future();
    }
    setPhase({ PhaseKind::finishing, 0 });
    m_timer->stop();
    // The task becomes the owner of the take, and a tick that still arrives finds m_running empty
    // and returns.
    std::shared_ptr<Running> running = std::exchange(m_running, nullptr);
    return continueWith(QtConcurrent::run([running]() -> std::optional<Take> {
        // The capture has to stop before the writer finishes, because the writer ignores chunks
        // once it is finishing.
        running->capture->stop();
        try {
            running->writer->finish();
            const MediaProbe probe = MediaProbe::of(running->destination);
            const MediaStreamInfo* sound = probe.audioTrack(0);
            // A file without a sound track counts as 0 seconds and is therefore deleted like one
            // that is too short.
            const double duration = sound ? sound->duration : 0;
            if (keeps(duration))
                return Take { running->destination, duration };
        } catch (const Error& error) {
            qCWarning(log::narration) << "the take cannot be read:" << error.message() << error.detail();
        }
        // Reached by a take that is too short and by one that could not be written or read.
        QFile::remove(running->destination);
        return std::nullopt;
    }),
        this, [this](std::optional<Take> take) {
            // The phase stays finishing until the file is settled, and only now returns to idle.
            tearDown();
            return take;
        });
}

void NarrationRecorder::cancel()
{
    m_countTimer->stop();
    if (m_starting) {
        m_abandoned = true;
        // Counting in: the start ends here; while the microphone starts, begin's continuation ends it.
        if (m_phase.kind == PhaseKind::countingIn)
            settleStart(nullptr);
    }
    if (const std::shared_ptr<Running> running = std::exchange(m_running, nullptr))
        running->discard();
    tearDown();
}

// Brings the recorder back to idle with elapsed and levels reset, after a finish as well as a
// cancel. It does not touch m_running, which both have already taken out.
void NarrationRecorder::tearDown()
{
    m_timer->stop();
    setPhase({});
    if (m_elapsed != 0) {
        m_elapsed = 0;
        emit elapsedChanged();
    }
    const QList<float> before = m_meter.history;
    m_meter.reset();
    if (m_meter.history != before)
        emit levelsChanged();
}

void NarrationRecorder::setPhase(Phase phase)
{
    // The remaining seconds are part of the comparison, so going from countingIn 3 to countingIn 2
    // is a change and is signalled.
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

std::unique_ptr<NarrationRecorder> NarrationRecorder::posed(double elapsed, const QList<float>& peaks)
{
    auto recorder = std::make_unique<NarrationRecorder>();
    // The members are filled directly, so no signal is emitted, no timer starts and m_running
    // stays empty.
    recorder->m_phase = { PhaseKind::recording, 0 };
    recorder->m_elapsed = elapsed;
    recorder->m_peaks = peaks;
    // With a history of 24, 30 peaks are taken from index 6 on, while 10 peaks give a negative
    // start that is raised to 0, so all are used.
    recorder->m_meter.history = peaks.mid(std::max<qsizetype>(0, peaks.size() - LevelMeter::kHistoryLength));
    return recorder;
}

} // namespace tavrin
