#pragma once

#include "Platform/Speech/SpokenWord.h"
#include "Support/Error.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

// Why a transcription could not run; each reason has its sentence for the user.
class SpeechError : public Error {
public:
    enum class Reason {
        NoAudioTrack, // "This recording has no audio on that track."
        CouldNotExtractAudio, // "The recording's audio could not be read."
        LanguageUnavailable, // "Speech recognition isn't available for that language on this computer."
    };
    SpeechError(Reason reason, QString detail = {});
    Reason reason() const noexcept { return m_reason; }
    static QString sentence(Reason reason);

private:
    Reason m_reason;
};

// What a transcription is doing, as reported to its progress callback. There is no model download here
// (models come as packages), so downloadingModel is never reported; it stays for the callers' messages.
struct SpeechStage {
    enum class Kind { downloadingModel, listening, preparingAudio };
    Kind kind = Kind::preparingAudio;
    double fraction = 0; // 0 to 1; downloadingModel and listening only

    bool operator==(const SpeechStage&) const = default;
};

// Called from the transcribing thread; the receiver moves to its own thread before touching its state.
using SpeechProgress = std::function<void(const SpeechStage&)>;

// On-device speech recognition over PocketSphinx. A language is offered where its model is installed: a folder
// named after its lower-case BCP-47 identifier ("en-us") in the model folder, holding the acoustic model (a
// folder with "mdef" and "feat.params"), a language model ("<folder name>.lm.bin", else another "*.lm.bin",
// "*.lm" or "*.lm.DMP" that is not a phone model) and a pronunciation dictionary ("*.dict"). Every function may
// be called from any thread.
namespace SpeechTranscription {

// The folder the models are read from: the one set with setModelFolder() when there is one, else the
// environment variable TAVRIN_SPEECH_MODELS when set, else Debian's /usr/share/pocketsphinx/model.
QString modelFolder();
// Points the layer at another model folder (an empty string returns to the default); for tests and the
// self-test.
void setModelFolder(const QString& folder);

// The BCP-47 identifiers of the installed languages ("en-US"), sorted. Here every supported language is
// installed: the two lists are the same.
QStringList installedLocales();
// The installed language equivalent to a requested one: the exact identifier (compared without regard to case
// and to "_" against "-"), else the first one of the same language; none when there is none.
std::optional<QString> supportedLocale(const QString& localeID);
// Whether the model of exactly that language is installed.
bool isInstalled(const QString& localeID);
// The language's name in English with its region ("English (United States)"); the identifier itself when Qt
// does not know the language.
QString displayName(const QString& localeID);

// Recognises the speech of one audio track of a local media file on a pool thread. `audioTrackIndex` counts
// the file's audio streams only, from 0. The file is opened through the media layer's safe opener, the track
// decoded and resampled to 16 kHz mono 16-bit samples, and those fed straight to the recogniser, with no
// temporary file. An utterance ends at a silence or after about 30 s; each utterance's words are reported as
// they are found. Word times are seconds on the file's clock (the track's start in the file included); silences,
// breaths and noises are no words, and alternative-pronunciation marks ("read(2)") are removed.
//
// Progress, in order: preparingAudio, listening with 0, then listening with the part of the track covered so far
// after each utterance. Nothing is reported once the future is cancelled.
//
// The future ends with the words in spoken order, or with SpeechError (LanguageUnavailable at once, before any
// report, when no equivalent language is installed; NoAudioTrack for an index the file does not have;
// CouldNotExtractAudio when the track cannot be decoded), or with MediaInputError when the file cannot be
// opened. Cancelling the future stops the work between two chunks of audio; the cancelled future holds no
// result.
QFuture<std::vector<SpokenWord>> transcribe(
    const QString& path, int audioTrackIndex, const QString& localeID, SpeechProgress progress = {});

} // namespace SpeechTranscription

} // namespace tavrin
