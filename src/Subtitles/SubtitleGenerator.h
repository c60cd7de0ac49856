#pragma once

#include "Platform/Speech/SpeechTranscription.h"
#include "Project/RecordingProject.h"
#include "Subtitles/SubtitleAudioSource.h"
#include "Subtitles/SubtitleBuilder.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tavrin {

class SubtitleSettings;

// Caption generation for the project of one editor window: the languages on offer, the chosen one, which audio
// of the project to transcribe, and one transcription job at a time with its progress. When a job ends, its
// words become captions (SubtitleBuilder) handed to the caller's apply function, which writes them into the
// document as one undo step. Lives on the main thread; every signal and callback comes there.
class SubtitleGenerator : public QObject {
    Q_OBJECT

public:
    struct Working {
        QString message;
        std::optional<double> progress; // 0 to 1; absent: indeterminate
        bool operator==(const Working&) const = default;
    };
    struct Finished {
        int count = 0; // captions handed over; 0 when no speech was found
        bool operator==(const Finished&) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    using State = std::variant<Working, Finished, Failed, Idle>;

    struct Locale {
        QString id; // BCP-47 ("en-US")
        QString name; // "English (United States)"
        bool operator==(const Locale&) const = default;
    };

    // One audio stream a job transcribes.
    struct Listen {
        QString url; // the media file
        int track = 0; // among the file's audio tracks
        std::optional<QString> source; // an imported clip file: the source of its clips
        std::optional<QUuid> addedTrack; // an added audio track: its id, placed where the track is when the job ends
        bool operator==(const Listen&) const = default;
    };

    // Reads the remembered channel and language from `settings`, which must outlive the generator.
    explicit SubtitleGenerator(SubtitleSettings& settings, QObject* parent = nullptr);
    ~SubtitleGenerator() override;

    const State& state() const { return m_state; }
    // Shows a state without running anything, for pictures of the interface (a finished run of twelve captions,
    // say). Ignored while a job runs.
    void pose(State state);
    bool isWorking() const { return std::holds_alternative<Working>(m_state); }
    const QString& localeID() const { return m_localeID; }
    // Also remembered in the settings when not empty.
    void setLocaleID(const QString& id);
    const std::vector<Locale>& locales() const { return m_locales; }
    const QSet<QString>& installedIDs() const { return m_installedIDs; }
    SubtitleSettings& settings() const { return m_settings; }

    // Fills the languages (sorted by name), the installed ones and, when the chosen language is not offered,
    // chooses the one equivalent to the user's locale, else the first. Runs once: does nothing when the list is
    // already filled.
    void load();

    // Starts a job over the streams of listens(project()) and returns at once; does nothing while a job runs or
    // when there is nothing to listen to. When the job ends without error or cancellation, its captions are
    // built from project() as it is then (words of the recording and imported clips mapped through its cuts,
    // words of added tracks placed where those tracks are then, none for a track removed or muted meanwhile)
    // and handed once to `apply`; the state becomes finished with their number. A failure sets failed with its
    // sentence (a missing track of an imported clip or added track is skipped; of the recording it fails).
    void generate(std::function<RecordingProject()> project, std::function<void(std::vector<Annotation>)> apply);
    // Sets the state idle when the last job failed, so an old failure is not shown again.
    void clearFailure();
    // Cancels the running job (its reports and its end change nothing any more) and sets the state idle.
    void cancel();

    // The streams a job would transcribe: the recording's chosen channel, each imported clip file once, and
    // each unmuted added track with a non-empty played range.
    static std::vector<Listen> listens(const RecordingProject& project, SubtitleAudioSource preferred);
    std::vector<Listen> listens(const RecordingProject& project) const;
    // The captured channels that can be transcribed: none without a recording clip in the cuts, else those the
    // recording has (microphone first) that are neither removed nor muted.
    static std::vector<SubtitleAudioSource> audibleSources(const RecordingProject& project);
    // The preferred channel when audible, else the first audible one, else none.
    static std::optional<SubtitleAudioSource> captureSource(
        const RecordingProject& project, SubtitleAudioSource preferred);
    std::optional<SubtitleAudioSource> captureSource(const RecordingProject& project) const;

    // Words heard in an added track's file, placed on the output timeline: those overlapping the part of the file
    // that plays (sourceStart for duration), moved by start - sourceStart. None when nothing of it plays.
    static std::vector<SpokenWord> placedWords(const std::vector<SpokenWord>& words, const AudioTrack& track);
    // The working state a job's progress report makes: `index` is the stream being transcribed of `count`.
    static Working workingState(const SpeechStage& stage, int index, int count, const QString& languageName);
    // The display name of the language of a job: the locales entry of localeID, else localeID itself.
    QString languageName() const;

signals:
    void stateChanged();
    void localeIDChanged();
    void localesChanged();
    void installedIDsChanged();

private:
    struct Job;

    void setState(State state);
    void transcribeNext(const std::shared_ptr<Job>& job);
    void finishJob(const std::shared_ptr<Job>& job);

    SubtitleSettings& m_settings;
    State m_state = Idle {};
    QString m_localeID;
    std::vector<Locale> m_locales;
    QSet<QString> m_installedIDs;
    std::shared_ptr<Job> m_job; // the running or last job
};

} // namespace tavrin
