/*
 * Turns one audio track of a media file into timed words on a pool thread. transcribe() picks the
 * installed model, then run() pulls packets through demuxer, decoder and resampler into 16 kHz
 * mono samples, which UtteranceCutter feeds to the recogniser and cuts into utterances. Words
 * gather in the cutter and leave as one result at the end, while progress goes out after each
 * utterance. Cancellation is polled between packets, frames and chunks, and failures travel as
 * exceptions into the future. The model folder setting and the making of recognisers are shared by
 * the whole process, so each has its own mutex.
 */
#include "Platform/Speech/SpeechTranscription.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaLog.h"
#include "Platform/Media/MediaOwners.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdint>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>
}

namespace tavrin {

SpeechError::SpeechError(Reason reason, QString detail)
    : Error(sentence(reason), std::move(detail))
    , m_reason(reason)
{
}

QString SpeechError::sentence(Reason reason)
{
    switch (reason) {
    case Reason::NoAudioTrack:
        return QStringLiteral("This recording has no audio on that track.");
    case Reason::CouldNotExtractAudio:
        return QStringLiteral("The recording's audio could not be read.");
    // Leaves the switch for the sentence below, which also serves a value outside the enumeration.
    case Reason::LanguageUnavailable:
        break;
    }
    return QStringLiteral("Speech recognition isn't available for that language on this computer.");
}

namespace SpeechTranscription {

namespace {

constexpr int kSampleRate = 16000; // what the acoustic models were trained on
constexpr int kFramesPerSecond = 100; // the recogniser's frame rate (its default -frate)
// 1600 samples, or 0.1 s: the step at which feed() looks for silence and for cancellation, and so
// the precision of a cut.
constexpr int kChunkSamples = kSampleRate / 10;
constexpr double kLongestUtterance = 30;

// The folder set by setModelFolder(); empty means none was set. It is read and written only with
// the mutex held, as callers may be on different threads.
struct ModelSetting {
    std::mutex mutex;
    QString folder;
};

ModelSetting& modelSetting()
{
    static ModelSetting instance;
    return instance;
}

// The files of one installed language.
struct Model {
    QString acoustic;
    QString language;
    QString dictionary;
};

QString normalised(const QString& localeID)
{
    // Gives one spelling for comparing identifiers and for finding folders: " en_US " becomes
    // "en-us".
    return localeID.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// "en-us" -> "en-US": the identifier as BCP-47 writes it.
QString bcp47(const QString& folderName)
{
    QStringList parts = folderName.split(QLatin1Char('-'));
    // Starts at 1 so the language part stays in lower case even though it has two letters; longer
    // parts are left as they are.
    for (int i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 2)
            parts[i] = parts[i].toUpper();
    }
    return parts.join(QLatin1Char('-'));
}

// Finds the three parts of a model in one language's folder and returns nothing unless all are
// there, so a half-installed language is not offered. Only the presence of the files is checked; a
// damaged model shows up when the recogniser is made. Listings are sorted by name, so the same
// folder gives the same choice each time.
std::optional<Model> modelIn(const QDir& folder)
{
    Model model;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo(QDir(entry.filePath()).filePath(QStringLiteral("mdef"))).isFile()
            && QFileInfo(QDir(entry.filePath()).filePath(QStringLiteral("feat.params"))).isFile()) {
            model.acoustic = entry.filePath();
            break;
        }
    }
    // For the folder "en-us" this is "en-us.lm.bin", which wins over other language models
    // whatever their names.
    const QString preferred = folder.filePath(folder.dirName() + QStringLiteral(".lm.bin"));
    if (QFileInfo(preferred).isFile()) {
        model.language = preferred;
    } else {
        const QStringList patterns { QStringLiteral("*.lm.bin"), QStringLiteral("*.lm"), QStringLiteral("*.lm.DMP") };
        // The three patterns are listed together and sorted by file name, not by pattern: "a.lm"
        // is taken before "b.lm.bin". Phone models share these endings but hold sounds instead of
        // words, so they are passed over.
        for (const QFileInfo& entry : folder.entryInfoList(patterns, QDir::Files, QDir::Name)) {
            if (!entry.fileName().contains(QLatin1String("phone"))) {
                model.language = entry.filePath();
                break;
            }
        }
    }
    const QFileInfoList dictionaries = folder.entryInfoList({ QStringLiteral("*.dict") }, QDir::Files, QDir::Name);
    if (!dictionaries.isEmpty())
        model.dictionary = dictionaries.first().filePath();
    if (model.acoustic.isEmpty() || model.language.isEmpty() || model.dictionary.isEmpty())
        return std::nullopt;
    return model;
}

std::optional<Model> modelOf(const QString& localeID)
{
    const QDir folder(QDir(modelFolder()).filePath(normalised(localeID)));
    return modelIn(folder);
}

// The recognisers are made one at a time: loading a model touches the library's process-wide state.
std::mutex& creation()
{
    static std::mutex instance;
    return instance;
}

// The library's log is switched off once for the process, before the first recogniser. Its log file is one for the
// whole process: a recogniser told to log to a file of its own ("-logfn") would close the file another one is
// writing to, or close it a second time.
void silenceTheLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// The recogniser over one language's model; one per transcription, used by one thread.
class Recogniser {
public:
    explicit Recogniser(const Model& model)
    {
        // Named variables keep the encoded paths alive while cmd_ln_init() reads the pointers
        // taken from them.
        const QByteArray acoustic = QFile::encodeName(model.acoustic);
        const QByteArray language = QFile::encodeName(model.language);
        const QByteArray dictionary = QFile::encodeName(model.dictionary);
        silenceTheLibrary();
        const std::lock_guard lock(creation());
        // Silence stays in the frames (the recogniser's own voice detection still says where speech is), so a
        // frame number is always 10 ms after the utterance's first sample.
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
            "-dict", dictionary.constData(), "-remove_silence", "no", nullptr);
        if (m_config)
            m_decoder = ps_init(m_config);
        if (!m_decoder)
            throw SpeechError(
                SpeechError::Reason::LanguageUnavailable, QStringLiteral("the speech model did not load"));
    }
    ~Recogniser()
    {
        // The decoder holds a reference of its own to the configuration, so both are released, the
        // decoder first.
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
    }
    Recogniser(const Recogniser&) = delete;
    Recogniser& operator=(const Recogniser&) = delete;

    ps_decoder_t* decoder() const { return m_decoder; }

private:
    cmd_ln_t* m_config = nullptr;
    ps_decoder_t* m_decoder = nullptr;
};

// Whether a recognised token is a word: not a silence, a sentence mark or a filler ("[NOISE]", "++BREATH++").
bool isWord(const QString& token)
{
    if (token.isEmpty() || token == QLatin1String("<s>") || token == QLatin1String("</s>")
        || token == QLatin1String("<sil>"))
        return false;
    if (token.startsWith(QLatin1Char('[')) && token.endsWith(QLatin1Char(']')))
        return false;
    return !(token.startsWith(QLatin1String("++")) && token.endsWith(QLatin1String("++")));
}

// Feeds 16 kHz samples to the recogniser and cuts them into utterances at silences and after 30 s.
class UtteranceCutter {
public:
    UtteranceCutter(ps_decoder_t* decoder, double trackStart, double duration,
        QPromise<std::vector<SpokenWord>>& promise, const SpeechProgress& progress)
        : m_decoder(decoder)
        , m_trackStart(trackStart)
        , m_duration(std::max(duration, 0.01))
        , m_promise(promise)
        , m_progress(progress)
    {
        // The recogniser takes samples only inside an open utterance, so one is open from here
        // until finish().
        ps_start_utt(m_decoder);
    }

    // Hands over the samples in chunks of up to 1600 and decides after each whether the utterance
    // ends. A silence ends it only once speech was heard, so leading silence does not produce a
    // string of empty utterances. The samples need not line up with chunks: 4000 are taken as
    // 1600, 1600 and 800.
    void feed(const std::int16_t* samples, int count)
    {
        while (count > 0 && !m_promise.isCanceled()) {
            const int take = std::min(count, kChunkSamples);
            ps_process_raw(m_decoder, samples, size_t(take), FALSE, FALSE);
            m_fed += take;
            samples += take;
            count -= take;
            const bool inSpeech = ps_get_in_speech(m_decoder);
            if (inSpeech)
                m_heardSpeech = true;
            // Measured from the start of the open utterance and tested after a chunk, so a cut
            // comes at 480000 samples or less than one chunk later. It applies to pure silence
            // too, which then yields no words but still moves progress on.
            const bool tooLong = double(m_fed - m_utteranceStart) / kSampleRate >= kLongestUtterance;
            if ((m_heardSpeech && !inSpeech) || tooLong)
                endUtterance(true);
        }
    }

    // Closes the last utterance, whose words would otherwise be lost, and opens no new one. Call
    // it once, after the last feed().
    void finish()
    {
        if (!m_promise.isCanceled())
            endUtterance(false);
    }

    std::vector<SpokenWord> takeWords() { return std::move(m_words); }

private:
    // Collects the words of the open utterance, reports progress and resets the state for the next
    // one. The segments can be read only after ps_end_utt() has completed the search, and must be
    // read before ps_start_utt() discards them.
    void endUtterance(bool startNext)
    {
        ps_end_utt(m_decoder);
        // Frame numbers restart with each utterance, so its start is added back. With a track
        // start of 0.5 s and 48000 samples before this utterance the offset is 3.5 s; frames 25 to
        // 74 then give a word from 3.75 s to 4.25 s. The last frame is inclusive, hence the + 1.
        const double offset = m_trackStart + double(m_utteranceStart) / kSampleRate;
        static const QRegularExpression alternative(QStringLiteral("\\(\\d+\\)$"));
        for (ps_seg_t* segment = ps_seg_iter(m_decoder); segment; segment = ps_seg_next(segment)) {
            QString token = QString::fromUtf8(ps_seg_word(segment));
            // Removed before the test below, so that a marked filler such as "[NOISE](2)" still
            // ends in "]" and is recognised as one.
            token.remove(alternative);
            if (!isWord(token))
                continue;
            int first = 0;
            int last = 0;
            ps_seg_frames(segment, &first, &last);
            m_words.push_back(
                { token, offset + double(first) / kFramesPerSecond, offset + double(last + 1) / kFramesPerSecond, {} });
        }
        if (m_progress && !m_promise.isCanceled()) {
            const double covered = double(m_fed) / kSampleRate;
            m_progress({ SpeechStage::Kind::listening, std::min(covered / m_duration, 1.0) });
        }
        m_utteranceStart = m_fed;
        m_heardSpeech = false;
        if (startNext)
            ps_start_utt(m_decoder);
    }

    ps_decoder_t* m_decoder;
    double m_trackStart;
    double m_duration;
    // This reference and the next, like the decoder pointer, are borrowed; their targets must
    // outlive the cutter.
    QPromise<std::vector<SpokenWord>>& m_promise;
    const SpeechProgress& m_progress;
    std::int64_t m_fed = 0; // samples given to the recogniser
    std::int64_t m_utteranceStart = 0; // sample at which the open utterance began
    bool m_heardSpeech = false;
    std::vector<SpokenWord> m_words;
};

[[noreturn]] void unreadable(const QString& detail)
{
    throw SpeechError(SpeechError::Reason::CouldNotExtractAudio, detail);
}

// The whole transcription, on the pool thread. Returning without a result means it was cancelled;
// errors leave as exceptions, and the owning handles release the media objects on each way out.
void run(QPromise<std::vector<SpokenWord>>& promise, const QString& path, int audioTrackIndex, const Model& model,
    const SpeechProgress& progress)
{
    const auto report = [&](SpeechStage stage) {
        if (progress && !promise.isCanceled())
            progress(stage);
    };
    report({ SpeechStage::Kind::preparingAudio, 0 });
    const DemuxerContext input = openMediaInput(path);
    AVStream* stream = nullptr;
    // position advances only on audio streams, because && skips the second test for others. With
    // video, audio, subtitles, audio and index 1, it is 0 at stream 1 and matches at stream 3.
    for (unsigned i = 0, position = 0; i < input->nb_streams && !stream; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && int(position++) == audioTrackIndex)
            stream = input->streams[i];
    }
    if (audioTrackIndex < 0 || !stream)
        throw SpeechError(SpeechError::Reason::NoAudioTrack, path);
    // Spares the demuxer from delivering the other streams; the read loop still compares the
    // stream index.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = input->streams[i] == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        unreadable(QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id)));
    const DecoderContext decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw std::bad_alloc();
    int result = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (result >= 0)
        result = avcodec_open2(decoder.get(), codec, nullptr);
    if (result < 0)
        unreadable(ffmpegErrorText(result));

    // The resampler needs a definite channel layout. When the decoder knows only a channel count,
    // or copying its layout fails, the default layout for that count is used, with at least one
    // channel.
    AVChannelLayout inputLayout {};
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
        || av_channel_layout_copy(&inputLayout, &decoder->ch_layout) < 0)
        av_channel_layout_default(&inputLayout, std::max(1, decoder->ch_layout.nb_channels));
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* rawResampler = nullptr;
    result = swr_alloc_set_opts2(&rawResampler, &mono, AV_SAMPLE_FMT_S16, kSampleRate, &inputLayout,
        decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    const ResamplerContext resampler(rawResampler);
    if (result >= 0 && resampler)
        result = swr_init(resampler.get());
    if (result < 0 || !resampler)
        unreadable(ffmpegErrorText(result));

    // Timestamps count in the stream's time base: 480000 units of 1/48000 s are 10 s. The file's
    // own duration, in units of AV_TIME_BASE, stands in when the stream has none; 0 means unknown.
    // It serves progress only, not word times.
    const double timeBase = av_q2d(stream->time_base);
    double duration = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        duration = double(stream->duration) * timeBase;
    else if (input->duration > 0)
        duration = double(input->duration) / AV_TIME_BASE;

    // Declared before the cutter, so it is destroyed after it and the borrowed decoder stays
    // valid.
    const Recogniser recogniser(model);
    // Empty until the first decoded frame, because the track's start time is taken from that
    // frame.
    std::optional<UtteranceCutter> cutter;
    report({ SpeechStage::Kind::listening, 0 });

    const PacketHandle packet = makePacket();
    const FrameHandle frame = makeFrame();
    std::vector<std::int16_t> converted;
    const auto convert = [&](const AVFrame* decoded) {
        if (!cutter) {
            // The track's place in the file: its first decoded sample, so a track that starts later keeps it.
            double start = 0;
            if (decoded && decoded->best_effort_timestamp != AV_NOPTS_VALUE)
                start = double(decoded->best_effort_timestamp) * timeBase;
            else if (stream->start_time != AV_NOPTS_VALUE)
                start = double(stream->start_time) * timeBase;
            cutter.emplace(recogniser.decoder(), start, duration, promise, progress);
        }
        // An upper bound that includes samples the resampler still holds from earlier frames;
        // swr_convert() returns how many it really made. A null frame asks only for that
        // remainder, which is how the end of the track is drained.
        const int room = swr_get_out_samples(resampler.get(), decoded ? decoded->nb_samples : 0);
        if (room <= 0)
            return;
        converted.resize(size_t(room));
        auto* out = reinterpret_cast<uint8_t*>(converted.data());
        const int made = swr_convert(resampler.get(), &out, room,
            decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, decoded ? decoded->nb_samples : 0);
        if (made > 0)
            cutter->feed(converted.data(), made);
    };
    // Takes out each frame the decoder has ready, since one packet can give none or several.
    // Emptying it also makes room for the next packet.
    const auto receive = [&] {
        while (!promise.isCanceled() && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            convert(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (!promise.isCanceled()) {
        result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            unreadable(ffmpegErrorText(result));
        // A packet the decoder rejects is skipped, so one damaged spot does not end the
        // transcription, while a read error does.
        if (packet->stream_index == stream->index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    if (promise.isCanceled())
        return;
    // A null packet puts the decoder in draining mode, so it gives up the frames it was holding
    // back.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    if (!cutter) { // a track without a single sample
        // No samples is a valid outcome: the future gets an empty list, not an error.
        promise.addResult(std::vector<SpokenWord> {});
        return;
    }
    convert(nullptr); // what the resampler still holds
    cutter->finish();
    if (!promise.isCanceled())
        promise.addResult(cutter->takeWords());
}

} // namespace

QString modelFolder()
{
    {
        const std::lock_guard lock(modelSetting().mutex);
        if (!modelSetting().folder.isEmpty())
            return modelSetting().folder;
    }
    const QString fromEnvironment = qEnvironmentVariable("TAVRIN_SPEECH_MODELS");
    return fromEnvironment.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model") : fromEnvironment;
}

void setModelFolder(const QString& folder)
{
    const std::lock_guard lock(modelSetting().mutex);
    modelSetting().folder = folder;
}

QStringList installedLocales()
{
    QStringList locales;
    const QDir folder(modelFolder());
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (modelIn(QDir(entry.filePath())))
            locales.append(bcp47(entry.fileName()));
    }
    // Sorted in the spelling that is returned. supportedLocale() takes the first match, so this
    // order also decides its fallback.
    locales.sort();
    return locales;
}

// Looks for the exact identifier in the whole list first, so a mere language match cannot win over
// it. With "en-IN" and "en-US" installed, "en_us" gives "en-US", while "en-GB" falls back to
// "en-IN", the first in order.
std::optional<QString> supportedLocale(const QString& localeID)
{
    const QString wanted = normalised(localeID);
    if (wanted.isEmpty())
        return std::nullopt;
    const QStringList installed = installedLocales();
    for (const QString& locale : installed) {
        if (normalised(locale) == wanted)
            return locale;
    }
    const QString language = wanted.section(QLatin1Char('-'), 0, 0);
    for (const QString& locale : installed) {
        if (normalised(locale).section(QLatin1Char('-'), 0, 0) == language)
            return locale;
    }
    return std::nullopt;
}

bool isInstalled(const QString& localeID)
{
    // An empty identifier is refused first, because modelOf() would then look in the model folder
    // itself.
    return !normalised(localeID).isEmpty() && modelOf(localeID).has_value();
}

// QLocale can answer an unknown identifier with the C locale or another language, so the language
// it found is turned back into a code and compared with the one asked for. "en-US" gives "English
// (United States)" and plain "en" gives "English", without a region the caller did not name.
QString displayName(const QString& localeID)
{
    const QLocale locale(QString(localeID).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (locale.language() == QLocale::C
        || normalised(localeID).section(QLatin1Char('-'), 0, 0)
            != normalised(QLocale::languageToCode(locale.language())))
        return localeID;
    const QString language = QLocale::languageToString(locale.language());
    return localeID.contains(QLatin1Char('-'))
        ? language + QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + QLatin1Char(')')
        : language;
}

QFuture<std::vector<SpokenWord>> transcribe(
    const QString& path, int audioTrackIndex, const QString& localeID, SpeechProgress progress)
{
    // The model is settled here on the caller's thread, which reads the model folders; a later
    // setModelFolder() does not affect a transcription already started.
    const std::optional<QString> locale = supportedLocale(localeID);
    const std::optional<Model> model = locale ? modelOf(*locale) : std::nullopt;
    if (!model) {
        // Builds a future that has already failed, so callers handle this error in the same way as
        // those from the pool thread.
        QPromise<std::vector<SpokenWord>> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(SpeechError(SpeechError::Reason::LanguageUnavailable, localeID)));
        promise.finish();
        return promise.future();
    }
    return QtConcurrent::run([path, audioTrackIndex, model = *model, progress = std::move(progress)](
                                 QPromise<std::vector<SpokenWord>>& promise) {
        // Passed on as thrown: QtConcurrent would wrap anything but a QException in QUnhandledException.
        try {
            run(promise, path, audioTrackIndex, model, progress);
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

} // namespace SpeechTranscription

} // namespace tavrin
