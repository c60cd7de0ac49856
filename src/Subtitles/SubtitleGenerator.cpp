/*
 * Transcribes the audio of a project stream by stream and turns the words into captions.
 * generate() fixes the list of streams and starts a job; transcribeNext() starts one
 * transcription, and its end stores the words and calls transcribeNext() again until the list is
 * used up and finishJob() builds the captions. Progress reports and ends arrive later through the
 * event loop, so each first checks that its job is still m_job and not cancelled. The view of all
 * this is m_state, changed only through setState().
 */
#include "Subtitles/SubtitleGenerator.h"

#include "Subtitles/SubtitleSettings.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace tavrin {

// One transcription job. It is the generator's current job while m_job points at it and it is not cancelled;
// anything that arrives for a job that is no longer current (a late progress report, the end of a cancelled or
// superseded transcription) changes nothing.
struct SubtitleGenerator::Job {
    std::vector<Listen> streams;
    // Called twice: by generate() to list the streams, and by finishJob() to read the edits as
    // they are by then.
    std::function<RecordingProject()> project;
    std::function<void(std::vector<Annotation>)> apply;
    QString localeID;
    QString languageName;
    size_t index = 0; // the stream being transcribed
    // Each stream adds exactly one entry before index moves on, so finishJob() can pair heard[i]
    // with streams[i].
    std::vector<std::vector<SpokenWord>> heard; // per stream transcribed so far; empty for a skipped one
    QFuture<std::vector<SpokenWord>> current;
    bool cancelled = false;
};

SubtitleGenerator::SubtitleGenerator(SubtitleSettings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_localeID(settings.subtitleLocaleID())
{
}

SubtitleGenerator::~SubtitleGenerator()
{
    // Stops the job without calling cancel(), which would also set the state and emit stateChanged
    // during destruction.
    if (m_job) {
        m_job->cancelled = true;
        m_job->current.cancel();
    }
}

void SubtitleGenerator::setLocaleID(const QString& id)
{
    // Compared before the assignment overwrites the old value. An empty id is taken over here but
    // never replaces the remembered one.
    const bool changed = id != m_localeID;
    m_localeID = id;
    if (!id.isEmpty())
        m_settings.setSubtitleLocaleID(id);
    if (changed)
        emit localeIDChanged();
}

void SubtitleGenerator::load()
{
    // Only a filled list counts as loaded, so a call that found no installed language can be
    // repeated later.
    if (!m_locales.empty())
        return;
    const QStringList installed = SpeechTranscription::installedLocales();
    QSet<QString> installedIDs(installed.begin(), installed.end());
    if (installedIDs != m_installedIDs) {
        m_installedIDs = std::move(installedIDs);
        emit installedIDsChanged();
    }
    std::vector<Locale> locales;
    for (const QString& id : installed)
        locales.push_back({ id, SpeechTranscription::displayName(id) });
    std::stable_sort(locales.begin(), locales.end(), [](const Locale& a, const Locale& b) {
        return QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded()) < 0;
    });
    if (locales.empty())
        return;
    m_locales = std::move(locales);
    emit localesChanged();
    const auto offered = [this](const QString& id) {
        return std::any_of(m_locales.begin(), m_locales.end(), [&](const Locale& locale) { return locale.id == id; });
    };
    // A choice that is on offer stays; otherwise the fallback below goes through setLocaleID() and
    // is remembered too.
    if (offered(m_localeID))
        return;
    // The equivalent of the system language may be supported without being installed, hence the
    // second check. front() exists because an empty list has returned above.
    const std::optional<QString> equivalent = SpeechTranscription::supportedLocale(QLocale::system().bcp47Name());
    setLocaleID(equivalent && offered(*equivalent) ? *equivalent : m_locales.front().id);
}

QString SubtitleGenerator::languageName() const
{
    for (const Locale& locale : m_locales) {
        if (locale.id == m_localeID)
            return locale.name;
    }
    return m_localeID;
}

std::vector<SubtitleAudioSource> SubtitleGenerator::audibleSources(const RecordingProject& project)
{
    if (!project.edits.cuts.hasRecording())
        return {};
    std::vector<SubtitleAudioSource> sources;
    for (const SubtitleAudioSource source : SubtitleAudioSources::available(project.metadata)) {
        const ChannelEdit& edit = source == SubtitleAudioSource::microphone ? project.edits.audio.microphone
                                                                            : project.edits.audio.systemAudio;
        if (!edit.isRemoved && !edit.isMuted)
            sources.push_back(source);
    }
    return sources;
}

std::optional<SubtitleAudioSource> SubtitleGenerator::captureSource(
    const RecordingProject& project, SubtitleAudioSource preferred)
{
    return SubtitleAudioSources::preferredOrFirst(preferred, audibleSources(project));
}

std::optional<SubtitleAudioSource> SubtitleGenerator::captureSource(const RecordingProject& project) const
{
    return captureSource(project, m_settings.subtitleAudioSource());
}

std::vector<SubtitleGenerator::Listen> SubtitleGenerator::listens(
    const RecordingProject& project, SubtitleAudioSource preferred)
{
    std::vector<Listen> streams;
    if (const std::optional<SubtitleAudioSource> source = captureSource(project, preferred))
        streams.push_back({ project.path(RecordingProject::captureFile),
            SubtitleAudioSources::track(*source, project.metadata), std::nullopt, std::nullopt });
    QSet<QString> seen;
    for (const ClipSegment& clip : project.edits.cuts.segments) {
        // Clips without a source play the capture movie, which is covered above. A file cut into
        // three clips is transcribed once, as a whole; the cuts pick out the kept words
        // afterwards.
        if (!clip.source || seen.contains(*clip.source))
            continue;
        // Marked before videoURL() can throw, so a rejected file is logged once and not again for
        // its other clips.
        seen.insert(*clip.source);
        try {
            streams.push_back({ project.videoURL(clip), 0, clip.source, std::nullopt });
        } catch (const Error& error) {
            qCWarning(log::editor) << "subtitles: a clip outside its folder is not listened to:" << error.message();
        }
    }
    for (const AudioTrack& track : project.edits.audio.added) {
        if (!track.isMuted && track.duration > 0)
            streams.push_back({ QDir(project.path(RecordingProject::audioFolder)).filePath(track.source), 0,
                std::nullopt, track.id });
    }
    return streams;
}

std::vector<SubtitleGenerator::Listen> SubtitleGenerator::listens(const RecordingProject& project) const
{
    return listens(project, m_settings.subtitleAudioSource());
}

SubtitleGenerator::Working SubtitleGenerator::workingState(
    const SpeechStage& stage, int index, int count, const QString& languageName)
{
    // Keeps the divisions below from dividing by zero when count is 0.
    const int streams = std::max(count, 1);
    switch (stage.kind) {
    case SpeechStage::Kind::downloadingModel:
        return { QStringLiteral("Downloading the ") + languageName + QStringLiteral(" speech model…"), stage.fraction };
    case SpeechStage::Kind::preparingAudio:
        // With one stream there is nothing to measure yet, so progress is indeterminate. With
        // several, the finished ones count: index 1 of 4 gives 0.25.
        return { QStringLiteral("Reading the audio…"),
            count > 1 ? std::optional<double>(double(index) / streams) : std::nullopt };
    case SpeechStage::Kind::listening:
        break;
    }
    // Each stream takes an equal share of the bar, whatever its length: half of stream index 1 of
    // 4 gives (0.5 + 1) / 4 = 0.375.
    return { QStringLiteral("Listening…"), (stage.fraction + index) / streams };
}

std::vector<SpokenWord> SubtitleGenerator::placedWords(const std::vector<SpokenWord>& words, const AudioTrack& track)
{
    if (!(track.duration > 0))
        return {};
    const double playsFrom = track.sourceStart;
    const double playsTo = track.sourceStart + track.duration;
    const double offset = track.start - track.sourceStart;
    std::vector<SpokenWord> placed;
    for (const SpokenWord& word : words) {
        // Both comparisons are strict, so a word that only touches an edge is left out. With start
        // 10, sourceStart 3 and duration 5, a word at 4.0 to 4.5 lands at 11.0 to 11.5. One at 2.8
        // to 3.2 overlaps the edge and is kept unclipped, at 9.8 to 10.2, slightly before the
        // track.
        if (word.start < playsTo && word.end > playsFrom)
            placed.push_back({ word.text, word.start + offset, word.end + offset, std::nullopt });
    }
    return placed;
}

void SubtitleGenerator::pose(State state)
{
    if (!isWorking())
        setState(std::move(state));
}

void SubtitleGenerator::setState(State state)
{
    // Repeated reports with equal content emit nothing; the new state is stored before the signal,
    // so listeners read it.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

void SubtitleGenerator::generate(
    std::function<RecordingProject()> project, std::function<void(std::vector<Annotation>)> apply)
{
    if (isWorking() || !project)
        return;
    std::vector<Listen> streams = listens(project());
    if (streams.empty())
        return;
    auto job = std::make_shared<Job>();
    job->streams = std::move(streams);
    job->project = std::move(project);
    job->apply = std::move(apply);
    // Copied, so choosing another language during the job does not affect its remaining streams.
    job->localeID = m_localeID;
    job->languageName = languageName();
    // m_job still points at the last job after it finished or failed; it is retired before being
    // replaced.
    if (m_job) {
        m_job->cancelled = true;
        m_job->current.cancel();
    }
    m_job = job;
    setState(Working { QStringLiteral("Starting…"), std::nullopt });
    transcribeNext(job);
}

void SubtitleGenerator::cancel()
{
    if (m_job) {
        // A finishJob() under way holds its own pointer to the job, so it still sees this flag
        // after m_job is reset.
        m_job->cancelled = true;
        m_job->current.cancel();
        m_job.reset();
    }
    setState(Idle {});
}

void SubtitleGenerator::clearFailure()
{
    if (std::holds_alternative<Failed>(m_state))
        setState(Idle {});
}

void SubtitleGenerator::transcribeNext(const std::shared_ptr<Job>& job)
{
    if (job->index >= job->streams.size()) {
        finishJob(job);
        return;
    }
    const Listen& stream = job->streams[job->index];
    const int index = int(job->index);
    const int count = int(job->streams.size());
    // Reports come from the transcribing thread; each is moved to the main thread and applied only while its
    // job is still the current one and working.
    const QPointer<SubtitleGenerator> self(this);
    // Weak, so that a transcription still running does not keep a dropped job alive through its
    // progress callback.
    const std::weak_ptr<Job> weakJob = job;
    const QString languageName = job->languageName;
    SpeechProgress progress = [self, weakJob, index, count, languageName](const SpeechStage& stage) {
        // Posted to the application object because the generator may be gone by then; self is
        // tested only on the main thread, where the generator lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, weakJob, index, count, languageName, stage] {
                const std::shared_ptr<Job> job = weakJob.lock();
                if (!self || !job || self->m_job != job || job->cancelled || !self->isWorking())
                    return;
                self->setState(workingState(stage, index, count, languageName));
            },
            Qt::QueuedConnection);
    };
    job->current = SpeechTranscription::transcribe(stream.url, stream.track, job->localeID, std::move(progress));
    auto* watcher = new QFutureWatcher<std::vector<SpokenWord>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, weakJob] {
        // Scheduled first so that every return below frees the watcher, and deferred because the
        // watcher is the sender of this signal.
        watcher->deleteLater();
        const std::shared_ptr<Job> job = weakJob.lock();
        // Must come before result(): a cancelled future finishes too and may hold no result.
        if (!job || m_job != job || job->cancelled)
            return;
        const Listen& stream = job->streams[job->index];
        try {
            // result() rethrows what the transcription threw, which the handlers below sort out.
            job->heard.push_back(job->current.result());
        } catch (const SpeechError& error) {
            // The recording's own stream has neither field set, so only for it does a missing
            // audio track end the job.
            const bool optional = stream.source || stream.addedTrack;
            if (error.reason() != SpeechError::Reason::NoAudioTrack || !optional) {
                setState(Failed { error.message() });
                return;
            }
            // An empty entry keeps heard in step with streams.
            job->heard.emplace_back();
        } catch (const Error& error) {
            qCWarning(log::editor) << "subtitles: transcription failed:" << error.message() << error.detail();
            setState(Failed { error.message() });
            return;
        } catch (const std::exception& error) {
            qCWarning(log::editor) << "subtitles: transcription failed:" << error.what();
            setState(Failed { SpeechError::sentence(SpeechError::Reason::CouldNotExtractAudio) });
            return;
        }
        ++job->index;
        transcribeNext(job);
    });
    // Set after the connection, so the end of a future that is already finished is not missed.
    watcher->setFuture(job->current);
}

void SubtitleGenerator::finishJob(const std::shared_ptr<Job>& job)
{
    // The streams are still those listed at the start, so a clip file or track added since then
    // contributes no words.
    const RecordingProject project = job->project();
    std::vector<SpokenWord> sourceWords;
    std::vector<SpokenWord> placed;
    for (size_t i = 0; i < job->streams.size(); ++i) {
        const Listen& stream = job->streams[i];
        const std::vector<SpokenWord>& words = job->heard[i];
        if (!stream.addedTrack) {
            for (SpokenWord word : words) {
                // Tells the builder which clock the word's times belong to; for the recording it
                // stays empty.
                word.source = stream.source;
                sourceWords.push_back(std::move(word));
            }
            continue;
        }
        // Found by id, since the track may have been moved, changed or removed during the job.
        const auto track = std::find_if(project.edits.audio.added.begin(), project.edits.audio.added.end(),
            [&](const AudioTrack& added) { return added.id == *stream.addedTrack; });
        if (track == project.edits.audio.added.end() || track->isMuted)
            continue;
        const std::vector<SpokenWord> fromTrack = placedWords(words, *track);
        placed.insert(placed.end(), fromTrack.begin(), fromTrack.end());
    }
    std::vector<Annotation> captions = SubtitleBuilder::captions(sourceWords, project.edits.cuts, placed);
    const int count = int(captions.size());
    // Called even with no captions. The state is still working here, so a generate() from inside
    // apply does nothing.
    if (job->apply)
        job->apply(std::move(captions));
    // The job may have downloaded the speech model, so its language now counts as installed.
    if (!m_installedIDs.contains(job->localeID)) {
        m_installedIDs.insert(job->localeID);
        emit installedIDsChanged();
    }
    // apply or a listener of the signal above may have cancelled the job; the idle state then
    // stands.
    if (m_job == job && !job->cancelled)
        setState(Finished { count });
}

} // namespace tavrin
