#include "Capture/RecordingSession.h"

#include "Capture/CameraRecorder.h"
#include "Capture/CaptureTargetResolver.h"
#include "Capture/MicrophoneLevelMonitor.h"
#include "Capture/PreparedFrames.h"
#include "Capture/RecordingCheckpoint.h"
#include "Capture/RecordingSound.h"
#include "Capture/RecordingWriter.h"
#include "Cursor/CursorRecorder.h"
#include "Platform/Pulse/AudioCapture.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Platform/X11/ScreenStream.h"
#include "Project/EditState.h"
#include "Project/RecordingMarker.h"
#include "Project/RecordingRecovery.h"
#include "Project/RenderSettings.h"
#include "Support/Clock.h"
#include "Support/Log.h"
#include "Support/NumberText.h"

#include <QCoreApplication>
#include <QDir>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace tavrin {

namespace {

// How long the first frame waits for the sound sources' first sound: longer than an idle sink renders ahead.
constexpr double kFirstSoundSeconds = 3.0;

QString sentence(RecordingSession::Failure::Kind kind, const QString& reason)
{
    switch (kind) {
    case RecordingSession::Failure::Kind::noFramesCaptured:
        return QStringLiteral("No frames were captured. Check that this desktop session lets Tavrin record the "
                              "screen.");
    case RecordingSession::Failure::Kind::screenCaptureUnavailable:
        return reason;
    case RecordingSession::Failure::Kind::interruptedUnsaved:
    case RecordingSession::Failure::Kind::interruptedNothingKept:
        return reason;
    case RecordingSession::Failure::Kind::alreadyEnded:
        break;
    }
    return QStringLiteral("This recording has already ended.");
}

// Runs a job on the global thread pool; its result or its exception (as thrown, not wrapped) reaches the future.
template <class Result, class Job>
QFuture<Result> runInBackground(Job job)
{
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, job = std::move(job)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                job();
            else
                promise->addResult(job());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// The live microphone meter steps aside while a recording captures the microphone. The meter lives on the main
// thread: it is suspended there, before anything starts, when the recording is started from there, and lifted
// there (queued, never waited for) when the recording ends.
bool suspendMicrophoneMeter(const CaptureOptions& options)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!options.captureMicrophone || !application || QThread::currentThread() != application->thread())
        return false;
    MicrophoneLevelMonitor::shared().suspendForCapture();
    return true;
}

void liftMicrophoneMeter()
{
    MicrophoneLevelMonitor* meter = &MicrophoneLevelMonitor::shared();
    QMetaObject::invokeMethod(
        meter, [meter] { meter->resumeAfterCapture(); }, Qt::QueuedConnection);
}

// A sound track's gaps as stretches of the recording whose first frame came at `first` and which lasts
// `duration`; what lies outside it is left out.
std::vector<SoundGap> recordingGaps(const std::vector<AudioCapture::Gap>& gaps, double first, double duration)
{
    std::vector<SoundGap> result;
    for (const AudioCapture::Gap& gap : gaps) {
        const double start = std::max(0.0, gap.from - first);
        const double end = std::min(duration, gap.to - first);
        if (end > start)
            result.push_back({ start, end - start });
    }
    return result;
}

// Why a recording stopped early and after how long: "Tavrin stopped the recording after <time>: <why>."
QString stoppedSentence(const QString& why, double duration)
{
    QString reason = why.trimmed();
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return QStringLiteral("Tavrin stopped the recording after %1: %2").arg(NumberText::timecode(duration), reason);
}

// Why a recording stopped early, after how long, and, a paragraph of its own, where what it recorded is: the first
// part of what a person is told.
QString interruptionSentence(const QString& why, double duration, const QString& bundle)
{
    return stoppedSentence(why, duration)
        + QStringLiteral("\n\nWhat was recorded until then is in \u201c%1\u201d").arg(QDir::toNativeSeparators(bundle));
}

// Whether the bundle is gone.
bool removeBundle(const QString& url)
{
    if (url.isEmpty() || QDir(url).removeRecursively())
        return true;
    qCWarning(log::session) << "could not remove the bundle" << url;
    return false;
}

// What a person is told when a recording stopped early before enough of its picture was written to keep: why, and
// that nothing was kept, with whether its folder went.
QString nothingKeptSentence(const QString& why, double duration, const QString& bundle, bool removed)
{
    const QString folder = QDir::toNativeSeparators(bundle);
    return stoppedSentence(why, duration)
        + QStringLiteral("\n\nToo little of it had been written to keep it as a recording: %1")
              .arg(removed ? QStringLiteral("its folder \u201c%1\u201d was removed.").arg(folder)
                           : QStringLiteral("its folder \u201c%1\u201d could not be removed; you can delete it.")
                                 .arg(folder));
}

// The sound sources opened while the countdown ran, when they are the ones the options ask for; null otherwise
// (none were opened, their opening failed, or the options changed since), and the session opens its own.
std::shared_ptr<RecordingSound> soundOpenedAhead(QFuture<std::shared_ptr<RecordingSound>> ahead,
    const CaptureOptions& options)
{
    if (!ahead.isValid())
        return nullptr;
    try {
        ahead.waitForFinished();
        if (ahead.resultCount() < 1)
            return nullptr;
        const std::shared_ptr<RecordingSound> sound = ahead.result();
        if (sound && sound->serves(options))
            return sound;
        if (sound)
            sound->stop();
    } catch (const std::exception& error) {
        qCInfo(log::session).noquote() << "the sound opened ahead failed, opening it again:" << error.what();
    }
    return nullptr;
}

// The first frames' memory made while the countdown ran, when it is ready (the first frame never waits for it)
// and made for the target as it resolved now; otherwise the stream and the writer make their own as they go.
std::shared_ptr<PreparedFrames> framesPreparedAhead(QFuture<std::shared_ptr<PreparedFrames>> ahead,
    const ResolvedTarget& resolved)
{
    if (!ahead.isValid() || !ahead.isFinished())
        return nullptr;
    try {
        if (ahead.resultCount() < 1)
            return nullptr;
        const std::shared_ptr<PreparedFrames> prepared = ahead.result();
        return prepared && prepared->serves(resolved) ? prepared : nullptr;
    } catch (const std::exception& error) {
        qCInfo(log::session).noquote() << "the frames prepared ahead failed:" << error.what();
    }
    return nullptr;
}

} // namespace

RecordingSession::Failure::Failure(Kind kind, const QString& reason)
    : Error(sentence(kind, reason))
    , m_kind(kind)
{
}

struct RecordingSession::Private {
    CaptureTarget target;
    CaptureOptions options;
    ResolvedTarget resolved;
    QString bundleURL;
    CaptureMetadata metadata;

    std::unique_ptr<RecordingWriter> writer;
    std::unique_ptr<ScreenStream> stream;
    std::shared_ptr<RecordingSound> sound; // while system audio or the microphone is recorded
    std::unique_ptr<CameraRecorder> camera; // only while a chosen camera records
    std::unique_ptr<CursorRecorder> cursor;
    // While recording: the bundle is marked as being recorded, and the pointer journal kept.
    std::unique_ptr<RecordingMarker> marker;
    std::unique_ptr<RecordingCheckpoint> checkpoint;

    // Why writing failed, once it did; the handler told of it, once.
    mutable std::mutex interruptionLock;
    std::optional<RecordingWriter::Failure> interruption;
    std::function<void()> onInterruption;
    bool interruptionTold = false;
    QString interruptionReport; // once a stop after it saved the project

    std::atomic<bool> ended { false };
    std::atomic<bool> meterSuspended { false }; // lifted once when the recording ends

    void liftMeter()
    {
        if (meterSuspended.exchange(false))
            liftMicrophoneMeter();
    }

    void interrupt(const RecordingWriter::Failure& failure)
    {
        std::function<void()> handler;
        bool first = false;
        {
            std::lock_guard guard(interruptionLock);
            first = !interruption;
            if (first)
                interruption = failure;
            if (!interruptionTold && onInterruption) {
                interruptionTold = true;
                handler = onInterruption;
            }
        }
        if (first)
            qCCritical(log::session).noquote() << "recording interrupted:" << failure.message() << failure.detail();
        if (handler)
            handler();
    }

};

RecordingSession::RecordingSession()
    : d(std::make_unique<Private>())
{
}

RecordingSession::~RecordingSession()
{
    if (!d->ended.exchange(true))
        cancelNow();
    d->liftMeter();
}

QFuture<std::shared_ptr<RecordingSession>> RecordingSession::start(
    const CaptureTarget& target, const CaptureOptions& options, const QString& directory, CameraOpener openCamera)
{
    return start(target, options, directory, {}, {}, std::move(openCamera));
}

QFuture<std::shared_ptr<RecordingSession>> RecordingSession::start(const CaptureTarget& target,
    const CaptureOptions& options, const QString& directory, QFuture<std::shared_ptr<RecordingSound>> soundAhead,
    QFuture<std::shared_ptr<PreparedFrames>> framesAhead, CameraOpener openCamera)
{
    const bool meterSuspended = suspendMicrophoneMeter(options);
    return runInBackground<std::shared_ptr<RecordingSession>>(
        [target, options, directory, openCamera, meterSuspended, soundAhead, framesAhead]() mutable {
        std::shared_ptr<RecordingSession> session(new RecordingSession);
        session->d->meterSuspended = meterSuspended;
        try {
            session->startNow(target, options, directory, std::exchange(soundAhead, {}), std::exchange(framesAhead, {}),
                openCamera);
        } catch (...) {
            session->d->ended = true;
            session->cancelNow();
            session->d->liftMeter();
            throw;
        }
        return session;
    });
}

void RecordingSession::startNow(const CaptureTarget& target, const CaptureOptions& options, const QString& directory,
    QFuture<std::shared_ptr<RecordingSound>> soundAhead, QFuture<std::shared_ptr<PreparedFrames>> framesAhead,
    const CameraOpener& openCamera)
{
    d->target = target;
    d->options = options;
    const ScreenCaptureAccess access = screenCaptureAccess();
    if (!access.available)
        throw Failure(Failure::Kind::screenCaptureUnavailable, access.reason);
    d->resolved = CaptureTargetResolver::resolve(target, options, ShareableContent::current(), int64_t(getpid()));
    const StreamConfiguration& configuration = d->resolved.configuration;

    // The sound sources before anything is created, so a missing one leaves nothing behind: those opened while the
    // countdown ran have delivered by now, others are opened here.
    if (configuration.captureSystemAudio || configuration.captureMicrophone) {
        d->sound = soundOpenedAhead(std::move(soundAhead), options);
        if (!d->sound)
            d->sound = std::make_shared<RecordingSound>(options);
    }

    const std::shared_ptr<PreparedFrames> prepared = framesPreparedAhead(std::move(framesAhead), d->resolved);
    d->bundleURL = RecordingProject::makeBundleURL(directory, QDateTime::currentDateTime());
    d->writer = std::make_unique<RecordingWriter>(QDir(d->bundleURL).filePath(RecordingProject::captureFile),
        d->resolved.pixelSize, configuration.frameRate, configuration.captureSystemAudio,
        configuration.captureMicrophone, prepared ? prepared->takeWriterPart() : RecordingWriter::Prepared {});
    d->writer->setFailureHandler([p = d.get()](const RecordingWriter::Failure& failure) { p->interrupt(failure); });

    CaptureMetadata& metadata = d->metadata;
    metadata.createdAt = QDateTime::currentDateTimeUtc();
    metadata.duration = 0;
    metadata.pixelSize = QSizeF(d->writer->videoSize());
    metadata.pointSize = d->resolved.pointRect.size();
    metadata.scale = d->resolved.scale;
    metadata.frameRate = configuration.frameRate;
    metadata.target = target;
    metadata.hasSystemAudio = d->writer->hasSystemAudioTrack();
    metadata.hasMicrophone = d->writer->hasMicrophoneTrack();
    metadata.hasCamera = false;
    metadata.cameraOffset = 0;
    metadata.hasClickEvents = false;
    metadata.importedFrom.reset();

    RecordingWriter* writer = d->writer.get();
    d->stream = std::make_unique<ScreenStream>(prepared ? prepared->takeGrabber() : nullptr, d->resolved.grab,
        configuration.frameRate,
        [writer](std::unique_ptr<CapturedFrame> frame) { writer->appendVideo(*frame); }, configuration.queueDepth);
    // The program's own windows stay out of display and area grabs from the first frame, those it maps later too
    // (the pill, the camera bubble, an editor): the grabber follows them as the server maps them.
    if (!configuration.excludedWindows.isEmpty())
        d->stream->setExcludedWindows(configuration.excludedWindows);
    if (options.excludeOrvelItself && !target.as<CaptureTarget::Window>())
        d->stream->setExcludedProcess(int64_t(getpid()));
    // Said when it happens, so the log shows when the picture ended; stop() fails with it when no frame came.
    d->stream->setFailureHandler(
        [](const QString& sentence) { qCCritical(log::session).noquote() << "stream stopped:" << sentence; });

    if (options.cameraDeviceID) {
        d->camera
            = std::make_unique<CameraRecorder>(QDir(d->bundleURL).filePath(RecordingProject::cameraFile), openCamera);
        try {
            d->camera->start(*options.cameraDeviceID);
        } catch (const CameraRecorder::Failure& failure) {
            qCCritical(log::session).noquote() << "camera unavailable:" << failure.message() << failure.detail();
            d->camera.reset();
        }
    }

    if (d->sound)
        d->sound->deliverTo(writer);

    d->cursor = std::make_unique<CursorRecorder>();
    d->cursor->start(target, d->resolved.pointRect);
    // Clicks made right after the start are heard once the listener is set up; it takes a few milliseconds.
    d->cursor->waitUntilListening(1.0);

    // The first frame is time 0: it waits until each sound source delivers, so that every track has sound from
    // there on (a sink's monitor hears nothing for up to two seconds after it is opened). A source that stays
    // silent longer is not waited for; its track begins with silence.
    if (d->sound)
        d->sound->waitUntilHeard(kFirstSoundSeconds);

    keepRecoverable();
    d->stream->start();
}

QFuture<RecordingProject> RecordingSession::stop()
{
    if (d->ended.exchange(true))
        return runInBackground<RecordingProject>([]() -> RecordingProject { throw Failure(Failure::Kind::alreadyEnded); });
    const double stopTime = monotonicSeconds();
    return runInBackground<RecordingProject>([self = shared_from_this(), stopTime] {
        // A stop that fails leaves the bundle marked: once let go, it is completed from what is there.
        const auto release = qScopeGuard([&] {
            self->releaseRecoverable();
            self->d->liftMeter();
        });
        return self->stopNow(stopTime);
    });
}

QFuture<void> RecordingSession::cancel()
{
    if (d->ended.exchange(true))
        return runInBackground<void>([] {});
    return runInBackground<void>([self = shared_from_this()] {
        self->cancelNow();
        self->d->liftMeter();
    });
}

// Stops the screen, the pointer and the sound; the writer keeps what it has.
void RecordingSession::stopCaptures()
{
    if (d->stream)
        d->stream->stop();
    if (d->cursor)
        d->cursor->stop();
    if (d->checkpoint)
        d->checkpoint->stop();
    if (d->sound)
        d->sound->stop();
}

RecordingProject RecordingSession::stopNow(double stopTime)
{
    d->writer->endAt(stopTime);
    d->stream->stop();
    d->cursor->stop();
    double duration = d->writer->holdLastFrame(stopTime);
    // The camera's frames up to the stop are in once it stopped; its first frame's time places it against the
    // screen.
    std::optional<CameraRecorder::State> camera;
    if (d->camera) {
        d->camera->stop();
        camera = d->camera->state();
    }
    // The sound of the last moments is still on its way; it is waited for, as long as the writer waits for late
    // sound, before the captures stop.
    d->writer->waitForAudio(stopTime, RecordingWriter::kLateAudioSeconds);
    stopCaptures();
    const QString streamFailure = d->stream->failure();

    bool interrupted = false;
    try {
        d->writer->finish();
    } catch (const RecordingWriter::Failure& failure) {
        // What was written before the failure is kept. When its whole fragments hold no stretch of picture (none
        // was written whole, or one with a single frame), nothing in the bundle reads as a recording, and its
        // folder, with the room kept for the end, would take space on a disk that is likely full where no list
        // shows it: it goes.
        d->interrupt(failure);
        const std::optional<double> kept = keepWhatWasWritten();
        if (!kept) {
            const bool removed = removeBundle(d->bundleURL);
            throw Failure(Failure::Kind::interruptedNothingKept,
                nothingKeptSentence(failure.message(), duration, d->bundleURL, removed));
        }
        duration = *kept;
        interrupted = true;
    }
    const RecordingWriter::State state = d->writer->state();
    if (state.videoFrames < 1 || duration <= 0) {
        removeBundle(d->bundleURL);
        if (!streamFailure.isEmpty())
            throw Error(streamFailure);
        throw Failure(Failure::Kind::noFramesCaptured);
    }

    CaptureMetadata metadata = d->metadata;
    metadata.duration = duration;
    metadata.hasClickEvents = d->cursor->capturedClickEvents();
    // Every audio track runs the whole length, with silence where its device gave nothing, so the metadata
    // names the tracks the file holds: readers tell the two audio tracks apart by these flags.
    metadata.hasSystemAudio = d->writer->hasSystemAudioTrack();
    metadata.hasMicrophone = d->writer->hasMicrophoneTrack();
    if (camera && camera->written >= 1) {
        metadata.hasCamera = true;
        metadata.cameraOffset = camera->firstTime - state.firstTime;
    }

    RecordingProject project;
    project.url = d->bundleURL;
    project.metadata = metadata;
    const struct {
        const char* name;
        const AudioCapture* capture;
        std::vector<SoundGap>& gaps;
    } tracks[] = { { "microphone", d->sound ? d->sound->microphone() : nullptr, project.microphoneGaps },
        { "system audio", d->sound ? d->sound->systemAudio() : nullptr, project.systemAudioGaps } };
    for (const auto& track : tracks) {
        if (!track.capture)
            continue;
        track.gaps = recordingGaps(track.capture->gaps(), state.firstTime, duration);
        for (const SoundGap& gap : track.gaps)
            qCWarning(log::session, "%s interrupted at %.2fs for %.2fs: %s", track.name, gap.start, gap.duration,
                qUtf8Printable(track.capture->failure()));
    }
    project.timeline = d->cursor->timeline(state.firstTime, duration);
    project.render = RenderSettings::defaultSettings();
    project.edits = EditState::initial(duration);
    if (interrupted) {
        const QString sentence = interruptionSentence(d->interruption->message(), duration, d->bundleURL);
        try {
            // The manifest last, as a later completion writes them: with its duration the project is whole.
            project.saveTimeline();
            project.saveManifest();
        } catch (const Error& error) {
            throw Failure(Failure::Kind::interruptedUnsaved,
                sentence
                    + QStringLiteral(", but it could not be finished there. %1 Tavrin finishes it the next time it "
                                     "starts with room on the disk.")
                          .arg(error.message()));
        }
        std::lock_guard guard(d->interruptionLock);
        d->interruptionReport = sentence + QLatin1Char('.');
    } else {
        project.save();
    }
    d->marker->finish();
    qCInfo(log::session, "recorded %.2fs, %lld frames", duration, static_cast<long long>(state.videoFrames));
    return project;
}

// After the writer failed: capture.mov ends with its last whole fragment, and the room kept for the end of the
// recording is given back for the files a stop writes. Returns how long the picture runs; nothing when none of it
// was written whole.
std::optional<double> RecordingSession::keepWhatWasWritten()
{
    const std::optional<double> kept = RecordingRecovery::keepWholeFragments(d->bundleURL);
    if (!kept)
        return std::nullopt;
    qCWarning(log::session, "kept the first %.2fs of the interrupted recording", *kept);
    RecordingMarker::releaseReserve(d->bundleURL);
    return *kept;
}

void RecordingSession::cancelNow()
{
    stopCaptures();
    if (d->camera)
        d->camera->cancel();
    if (d->writer)
        d->writer->cancel();
    removeBundle(d->bundleURL);
    releaseRecoverable();
}

// The bundle gets its metadata and a project marked as being recorded, and the pointer timeline is written down
// as it grows, so that a recording cut off by a crash is completed from what is there (RecordingRecovery).
void RecordingSession::keepRecoverable()
{
    RecordingProject project;
    project.url = d->bundleURL;
    project.metadata = d->metadata;
    project.metadata.hasClickEvents = d->cursor->waitUntilListening(0);
    project.render = RenderSettings::defaultSettings();
    project.edits = EditState::initial(0);
    d->marker = std::make_unique<RecordingMarker>(project);
    d->checkpoint = std::make_unique<RecordingCheckpoint>(
        project.path(RecordingProject::cursorJournalFile), *d->cursor, *d->writer);
}

void RecordingSession::releaseRecoverable()
{
    if (d->checkpoint)
        d->checkpoint->stop();
    d->marker.reset();
}

double RecordingSession::elapsed() const
{
    return d->writer ? d->writer->elapsed() : 0;
}

const RecordingWriter& RecordingSession::writer() const
{
    return *d->writer;
}

void RecordingSession::setInterruptionHandler(std::function<void()> handler)
{
    std::optional<RecordingWriter::Failure> failure;
    {
        std::lock_guard guard(d->interruptionLock);
        d->onInterruption = std::move(handler);
        failure = d->interruption;
    }
    if (failure)
        d->interrupt(*failure);
}

QString RecordingSession::interruptionReport() const
{
    std::lock_guard guard(d->interruptionLock);
    return d->interruptionReport;
}

const CameraRecorder* RecordingSession::cameraRecorder() const
{
    return d->camera.get();
}

QString RecordingSession::bundleURL() const
{
    return d->bundleURL;
}

CaptureMetadata RecordingSession::metadata() const
{
    return d->metadata;
}

RecordingSession::FirstSound RecordingSession::firstSound() const
{
    if (!d->sound)
        return {};
    return { d->sound->systemAudioHeardAt(), d->sound->microphoneHeardAt() };
}

RecordingSession::FrameCounts RecordingSession::frameCounts() const
{
    FrameCounts counts;
    if (d->stream) {
        const ScreenStream::Counts stream = d->stream->counts();
        counts.grabbed = stream.grabbed;
        counts.dropped = stream.dropped;
    }
    if (d->writer)
        counts.dropped += d->writer->state().droppedFrames;
    return counts;
}

} // namespace tavrin
