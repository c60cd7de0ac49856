#include "Platform/Speech/SpeechTranscription.h"

#include "SelfTest/SelfTestChecks.h"
#include "TestSupport/Printers.h"
#include "TestSupport/SpeechModels.h"
#include "TestSupport/Tones.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {
// How often the library was told to log to a file of its own since the count was last set.
std::atomic<int> logFileChanges = 0;
} // namespace

// The library's setting of its process-wide log file. The program's own definition is found before the library's,
// so every call the recogniser makes comes here, is counted, and goes on to the library.
extern "C" int err_set_logfile(const char* path)
{
    ++logFileChanges;
    using Setter = int (*)(const char*);
    static const auto library = reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "err_set_logfile"));
    return library ? library(path) : -1;
}

namespace tavrin {
namespace {

// The stages a transcription reported, from whatever thread.
struct Reports {
    std::mutex mutex;
    std::vector<SpeechStage> stages;

    SpeechProgress callback()
    {
        return [this](const SpeechStage& stage) {
            const std::lock_guard lock(mutex);
            stages.push_back(stage);
        };
    }
    std::vector<SpeechStage> taken()
    {
        const std::lock_guard lock(mutex);
        return stages;
    }
};

QString errorOf(QFuture<std::vector<SpokenWord>> future)
{
    try {
        future.waitForFinished();
        future.result();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

class SpeechTranscriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        if (!SpeechTranscription::isInstalled(QStringLiteral("en-US")))
            GTEST_SKIP() << "the English speech model (pocketsphinx-en-us) is not installed";
    }
    QString file(const char* name) const { return QDir(folder.path()).filePath(QLatin1String(name)); }

    QTemporaryDir folder;
};

// The narration of the self-test's two-track movie, on its second track from 2.0 s: the right track is heard, on
// the movie's clock, with its stages in order.
TEST_F(SpeechTranscriptionTest, HearsTheSecondTrackOnTheMoviesClock)
{
    const QString movie = SelfTest::writeTranscriptionFixture(folder.path());
    Reports reports;
    QFuture<std::vector<SpokenWord>> future
        = SpeechTranscription::transcribe(movie, 1, QStringLiteral("en-US"), reports.callback());
    future.waitForFinished();
    const std::vector<SpokenWord> words = future.result();

    QStringList texts;
    for (const SpokenWord& word : words) {
        texts.append(word.text.toLower());
        EXPECT_EQ(word.text, word.text.trimmed());
        EXPECT_FALSE(word.text.contains(QLatin1Char('(')) || word.text.contains(QLatin1Char('<'))
            || word.text.contains(QLatin1Char('[')))
            << word.text.toStdString();
        EXPECT_FALSE(word.source.has_value());
        EXPECT_LT(word.start, word.end);
    }
    const QString transcript = texts.join(QLatin1Char(' '));
    EXPECT_TRUE(transcript.contains(QLatin1String("settings"))) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(QLatin1String("export"))) << transcript.toStdString();
    EXPECT_FALSE(transcript.contains(QLatin1String("banana"))) << transcript.toStdString();
    ASSERT_FALSE(words.empty());
    EXPECT_NEAR(words.front().start, 2.0, 0.5);
    for (size_t i = 1; i < words.size(); ++i)
        EXPECT_LE(words[i - 1].start, words[i].start) << i;

    const std::vector<SpeechStage> stages = reports.taken();
    ASSERT_GE(stages.size(), 3u);
    EXPECT_EQ(stages[0].kind, SpeechStage::Kind::preparingAudio);
    EXPECT_EQ(stages[1], (SpeechStage { SpeechStage::Kind::listening, 0 }));
    double previous = 0;
    for (size_t i = 2; i < stages.size(); ++i) {
        EXPECT_EQ(stages[i].kind, SpeechStage::Kind::listening) << i;
        EXPECT_GE(stages[i].fraction, previous) << i;
        EXPECT_LE(stages[i].fraction, 1.0) << i;
        previous = stages[i].fraction;
    }
}

// Transcriptions started together each load a recogniser of their own at the same moment, and each hears the words.
// None sets the library's log file, which is one for the whole process: a recogniser that did would close the file
// another one is writing its log to, or close it a second time.
TEST_F(SpeechTranscriptionTest, TranscriptionsAtOnceEachHearTheWords)
{
    logFileChanges = 0;
    const QString movie = SelfTest::writeTranscriptionFixture(folder.path());
    std::vector<QFuture<std::vector<SpokenWord>>> futures;
    for (int i = 0; i < 6; ++i)
        futures.push_back(SpeechTranscription::transcribe(movie, 1, QStringLiteral("en-US")));
    for (size_t i = 0; i < futures.size(); ++i) {
        futures[i].waitForFinished();
        QStringList texts;
        for (const SpokenWord& word : futures[i].result())
            texts.append(word.text.toLower());
        EXPECT_TRUE(texts.contains(QLatin1String("settings"))) << i << ": " << texts.join(' ').toStdString();
    }
    EXPECT_EQ(logFileChanges, 0);
}

// The failures, each with its sentence; an unavailable language reports no stage at all.
TEST_F(SpeechTranscriptionTest, RefusesWhatItCannotTranscribe)
{
    const QString tone = file("tone.wav");
    test::writeMonoWav(tone, { { 440, 1.0 } }, 0.3, 48000);
    Reports missingTrack;
    EXPECT_EQ(errorOf(SpeechTranscription::transcribe(tone, 1, QStringLiteral("en-US"), missingTrack.callback())),
        QStringLiteral("This recording has no audio on that track."));
    EXPECT_EQ(errorOf(SpeechTranscription::transcribe(tone, -1, QStringLiteral("en-US"))),
        QStringLiteral("This recording has no audio on that track."));

    Reports german;
    EXPECT_EQ(errorOf(SpeechTranscription::transcribe(tone, 0, QStringLiteral("de-DE"), german.callback())),
        QStringLiteral("Speech recognition isn't available for that language on this computer."));
    EXPECT_TRUE(german.taken().empty());

    EXPECT_EQ(errorOf(SpeechTranscription::transcribe(file("missing.wav"), 0, QStringLiteral("en-US"))),
        QStringLiteral("That file could not be found."));
}

TEST_F(SpeechTranscriptionTest, SilenceHasNoWords)
{
    const QString silence = file("silence.wav");
    test::writeMonoWav(silence, { { 440, 3.0 } }, 0.0, 44100);
    Reports reports;
    QFuture<std::vector<SpokenWord>> future
        = SpeechTranscription::transcribe(silence, 0, QStringLiteral("en"), reports.callback());
    future.waitForFinished();
    EXPECT_TRUE(future.result().empty());
    const std::vector<SpeechStage> stages = reports.taken();
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages[1], (SpeechStage { SpeechStage::Kind::listening, 0 }));
}

// Cancelled at its first report of listening, a transcription reports nothing more and holds no words.
TEST_F(SpeechTranscriptionTest, ACancelWhileListeningEndsTheReports)
{
    const QString movie = SelfTest::writeTranscriptionFixture(folder.path());
    std::mutex mutex;
    std::condition_variable started;
    QFuture<std::vector<SpokenWord>> future;
    bool haveFuture = false;
    std::vector<SpeechStage> stages;
    size_t reportsAtCancel = 0;
    future = SpeechTranscription::transcribe(movie, 1, QStringLiteral("en-US"), [&](const SpeechStage& stage) {
        std::unique_lock lock(mutex);
        stages.push_back(stage);
        if (stage.kind == SpeechStage::Kind::listening && reportsAtCancel == 0) {
            started.wait(lock, [&] { return haveFuture; });
            future.cancel();
            reportsAtCancel = stages.size();
        }
    });
    {
        const std::lock_guard lock(mutex);
        haveFuture = true;
    }
    started.notify_all();
    future.waitForFinished();
    const std::lock_guard lock(mutex);
    EXPECT_TRUE(future.isCanceled());
    EXPECT_EQ(future.resultCount(), 0);
    EXPECT_EQ(reportsAtCancel, 2u);
    EXPECT_EQ(stages.size(), reportsAtCancel);
}

TEST(SpeechModels, ALanguageIsOfferedWhereItsModelIsInstalled)
{
    QTemporaryDir models;
    ASSERT_TRUE(models.isValid());
    SpeechTranscription::setModelFolder(models.path());
    EXPECT_TRUE(SpeechTranscription::installedLocales().isEmpty());
    EXPECT_FALSE(SpeechTranscription::isInstalled(QStringLiteral("en-US")));

    test::writeSpeechModelFolder(models.path(), { QStringLiteral("en-gb") });
    ASSERT_TRUE(QDir().mkpath(QDir(models.path()).filePath(QStringLiteral("fr-fr/acoustic")))); // no dictionary
    EXPECT_EQ(SpeechTranscription::installedLocales(), QStringList { QStringLiteral("en-GB") });
    EXPECT_EQ(SpeechTranscription::supportedLocale(QStringLiteral("en_GB")), QStringLiteral("en-GB"));
    EXPECT_EQ(SpeechTranscription::supportedLocale(QStringLiteral("en-US")), QStringLiteral("en-GB"));
    EXPECT_EQ(SpeechTranscription::supportedLocale(QStringLiteral("fr-FR")), std::nullopt);
    EXPECT_TRUE(SpeechTranscription::isInstalled(QStringLiteral("en-GB")));
    EXPECT_FALSE(SpeechTranscription::isInstalled(QStringLiteral("en-US")));
    EXPECT_EQ(SpeechTranscription::displayName(QStringLiteral("en-GB")), QStringLiteral("English (United Kingdom)"));
    SpeechTranscription::setModelFolder({});
}

} // namespace
} // namespace tavrin
