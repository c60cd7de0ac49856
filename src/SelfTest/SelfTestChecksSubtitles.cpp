/*
 * Checks subtitles from the choice of audio to the drawn caption. Spoken words with times are
 * either made up here or heard from a synthesised movie, then mapped through a cut list into
 * captions, and captions are laid out in a render scene where their size, shape and textures are
 * compared. The checks change copies of the project they are given and hand nothing to each other,
 * so their order does not matter. Within one check the order does matter, as later steps often
 * build on a copy that earlier ones have changed. A broken expectation goes to fail, and the code
 * after it counts on fail not returning.
 */
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"
#include "SelfTest/SelfTestMedia.h"

#include "Platform/Gpu/Texture.h"
#include "Platform/Speech/SpeechTranscription.h"
#include "Render/Compositor.h"
#include "Render/RenderScene.h"
#include "Subtitles/SubtitleBuilder.h"
#include "Subtitles/SubtitleGenerator.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace tavrin::SelfTest {

namespace {

// The preferred channel of the checks: the preferences' default, so no check reads the user's settings.
constexpr SubtitleAudioSource kPreferred = SubtitleAudioSource::microphone;

// Start and end are seconds in the clip's own media, before speed is applied. Without a source the
// segment stands for the recording itself; with one it stands for an added file, and words are
// matched to it by the same name.
ClipSegment clip(double start, double end, double speed = 1, std::optional<QString> source = std::nullopt)
{
    ClipSegment segment;
    segment.start = start;
    segment.end = end;
    segment.speed = speed;
    segment.source = std::move(source);
    return segment;
}

// A list of seconds as "[4.0, 5.5]".
QString startList(const std::vector<Annotation>& captions)
{
    QStringList starts;
    for (const Annotation& caption : captions)
        starts.append(number(caption.start));
    return QLatin1Char('[') + starts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// One word a piece of the text split at single spaces, `step` apart from `start`, each 0.8 step long.
std::vector<SpokenWord> words(const QString& text, double start, double step)
{
    // With start 0.5 and step 0.3, three words run 0.5 to 0.74, 0.8 to 1.04 and 1.1 to 1.34, so
    // neighbours never overlap and the pause between them is 0.06 s. Doubled spaces make no empty
    // word.
    std::vector<SpokenWord> result;
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < pieces.size(); ++i)
        result.push_back({ pieces[i], start + step * i, start + step * i + 0.8 * step, std::nullopt });
    return result;
}

// Colours and start are fixed, so captions made here differ just in what the checks compare: the
// text, the subtitle flag, size, anchor and end.
Annotation fixtureCaption(const QString& text, bool isSubtitle, double size, TextAnchor anchor, double end)
{
    Annotation caption;
    caption.kind = AnnotationKind::text;
    caption.start = 0;
    caption.end = end;
    caption.text = text;
    caption.color = OrvelColor { 1, 1, 1, 1 };
    caption.backdrop = OrvelColor { 0, 0, 0, 0.62 };
    caption.anchor = anchor;
    caption.isSubtitle = isSubtitle;
    caption.size = size;
    return caption;
}

QString quoted(const QString& text)
{
    QString escaped = text;
    // Backslashes have to be doubled first. Done last, it would also double the ones added in
    // front of quotes and line breaks.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The reference points into the scene's own list, so the scene must outlive it. An unknown id ends
// in fail, which must not return, or the end iterator would be dereferenced.
const AnnotationLayer& layer(const RenderScene& scene, const QUuid& id)
{
    const auto found = std::find_if(scene.annotations.begin(), scene.annotations.end(),
        [&](const AnnotationLayer& layer) { return layer.id == id; });
    if (found == scene.annotations.end())
        fail(QStringLiteral("caption layer missing"));
    return *found;
}

} // namespace

void checkSubtitleSources(RecordingProject project)
{
    // With both recorded channels gone, whatever is offered from here on can come only from added
    // audio. The narration is added and then muted on this same copy.
    RecordingProject silent = project;
    silent.metadata.hasSystemAudio = false;
    silent.metadata.hasMicrophone = false;
    if (!SubtitleGenerator::listens(silent, kPreferred).empty())
        fail(QStringLiteral("a silent recording offered something to transcribe"));
    AudioTrack narration;
    narration.source = QStringLiteral("narration.m4a");
    narration.label = QStringLiteral("Narration 1");
    narration.origin = AudioOrigin::narration;
    narration.start = 1;
    narration.sourceStart = 0;
    narration.duration = 3;
    silent.edits.audio.added.push_back(narration);
    if (SubtitleGenerator::listens(silent, kPreferred).empty())
        fail(QStringLiteral("narration did not count as something to transcribe"));
    // The list holds its own copy of the track, so the mute has to be set there; changing the
    // local narration would do nothing.
    silent.edits.audio.added.back().isMuted = true;
    if (!SubtitleGenerator::listens(silent, kPreferred).empty())
        fail(QStringLiteral("a muted narration track was offered to the transcriber anyway"));

    // The microphone is the one channel left, so once it is muted or deleted there is nothing to
    // fall back to and the answer must be empty.
    RecordingProject microphone = project;
    microphone.metadata.hasSystemAudio = false;
    microphone.metadata.hasMicrophone = true;
    if (SubtitleGenerator::captureSource(microphone, kPreferred) != SubtitleAudioSource::microphone)
        fail(QStringLiteral("the recording's microphone was not picked as the source"));
    microphone.edits.audio.microphone.isMuted = true;
    if (SubtitleGenerator::captureSource(microphone, kPreferred))
        fail(QStringLiteral("a muted microphone track was still offered as a source"));
    // Assigns the whole edit instead of one field, so the mute set in the step before does not
    // carry over into this case.
    microphone.edits.audio.microphone = ChannelEdit { true, false, 1 };
    if (SubtitleGenerator::captureSource(microphone, kPreferred))
        fail(QStringLiteral("a deleted microphone track was still offered as a source"));

    // Splits 0 to 10 s at 2 s and drops the half that kept the old id, taken to be the one before
    // the split, which leaves 2 to 10 s. On that list a recorded word at 4.0 s would be shown at
    // 2.0 s.
    CutList cuts { { clip(0, 10) } };
    const QUuid first = cuts.segments.front().id;
    cuts.split(2);
    std::erase_if(cuts.segments, [&](const ClipSegment& segment) { return segment.id == first; });
    // The third argument takes words that are already on the output's clock. The word must
    // therefore stay at 4.0; a result of 2.0 would mean it went through the cuts as well.
    const std::vector<Annotation> placed
        = SubtitleBuilder::captions({}, cuts, { { QStringLiteral("hello"), 4.0, 4.4, std::nullopt } });
    if (placed.size() != 1 || !(std::abs(placed.front().start - 4.0) < 0.05))
        fail(QStringLiteral("placed narration moved with a cut: ") + startList(placed));
    pass(QStringLiteral("subtitles: narration counts as a source, muted and deleted tracks do not, and placed words "
                        "are not mapped through the cuts twice"));
}

// Runs one set of words through several cut lists. The captions of the uncut list are kept and
// used again at the end as the old subtitles to be replaced.
void checkSubtitleBuilder()
{
    std::vector<SpokenWord> fixture;
    // Each sentence has a job. The second is 15 words and 79 characters without a full stop, too
    // long for one line of 42 but short enough for two. "Cut this" lasts from 8.0 to 8.54 and is
    // removed later by a cut, and "Then" at 12.0 shows the timing after that cut.
    for (const auto& [text, start] : { std::pair { "Welcome to Tavrin.", 0.5 },
             std::pair { "First open the settings window and choose a preset for the export that you want", 2.0 },
             std::pair { "Cut this", 8.0 }, std::pair { "Then press export.", 12.0 } }) {
        const std::vector<SpokenWord> sentence = words(QString::fromUtf8(text), start, 0.3);
        fixture.insert(fixture.end(), sentence.begin(), sentence.end());
    }
    const CutList plain { { clip(0, 20) } };

    const std::vector<Annotation> c1 = SubtitleBuilder::captions(fixture, plain, {});
    // The full stop has to close the caption; without that rule the next sentence, 0.66 s later,
    // could be joined to it.
    if (c1.empty() || c1.front().text != QLatin1String("Welcome to Tavrin."))
        fail(QStringLiteral("a sentence did not end its subtitle (")
            + (c1.empty() ? QStringLiteral("none") : c1.front().text) + QLatin1Char(')'));
    for (const Annotation& caption : c1) {
        if (!caption.isSubtitle || caption.anchor != TextAnchor::bottom || caption.kind != AnnotationKind::text)
            fail(QStringLiteral("subtitles are not marked as subtitles at the bottom"));
        const QStringList lines = caption.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The limits are two lines of 42 characters, counted the builder's own way and not by the
        // length of the QString.
        if (lines.size() > 2 || std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                return SubtitleBuilder::characterCount(line) > 42;
            }))
            fail(QStringLiteral("a subtitle is too long to read: ") + quoted(caption.text));
    }
    const auto longOne = std::find_if(c1.begin(), c1.end(),
        [](const Annotation& caption) { return caption.text.startsWith(QLatin1String("First")); });
    if (longOne == c1.end() || !longOne->text.contains(QLatin1Char('\n')))
        fail(QStringLiteral("a long subtitle was not broken over two lines"));
    for (size_t i = 1; i < c1.size(); ++i) {
        // Captions may touch, so an end equal to the next start is fine.
        if (c1[i - 1].end > c1[i].start)
            fail(QStringLiteral("subtitles overlap at ") + number(c1[i].start) + QLatin1Char('s'));
    }
    // "Cut this" is spoken in 0.54 s and the first sentence in 0.84 s, so the builder has to hold
    // short captions longer than their words, yet not so long that they break the overlap rule
    // above.
    if (std::any_of(c1.begin(), c1.end(), [](const Annotation& caption) { return caption.end - caption.start < 0.9; }))
        fail(QStringLiteral("a subtitle is on screen too briefly to read"));

    // Drops 7.5 to 11 s and plays the rest at double speed. "Then" at 12.0 is 1 s into the second
    // clip, which takes 0.5 s to play, so it belongs at 7.5 + 0.5 = 8.0.
    const CutList spedUp { { clip(0, 7.5), clip(11, 20, 2) } };
    const std::vector<Annotation> c2 = SubtitleBuilder::captions(fixture, spedUp, {});
    if (std::any_of(c2.begin(), c2.end(),
            [](const Annotation& caption) { return caption.text.contains(QLatin1String("Cut this")); }))
        fail(QStringLiteral("words from a cut-out section still became subtitles"));
    const auto then = std::find_if(
        c2.begin(), c2.end(), [](const Annotation& caption) { return caption.text.startsWith(QLatin1String("Then")); });
    // A missing caption becomes -1, which fails the comparison below and shows up in the message,
    // so the end iterator is not dereferenced.
    const double thenStart = then == c2.end() ? -1.0 : then->start;
    if (!(std::abs(thenStart - 8.0) < 0.01))
        fail(QStringLiteral("subtitle after a cut and speed-up is mistimed (") + number(thenStart)
            + QStringLiteral("s, wanted 8.0s)"));

    // "Now" is reported as 2.4 s long, from 1.0 to 3.4, as if the silence before it were part of
    // the word. Its caption must start near the word's end, after 2.9, and not at 1.0.
    const std::vector<Annotation> paused = SubtitleBuilder::captions(
        { { QStringLiteral("Tavrin."), 0.5, 1.0, {} }, { QStringLiteral("Now"), 1.0, 3.4, {} },
            { QStringLiteral("export."), 3.4, 3.9, {} } },
        plain, {});
    if (paused.size() != 2 || !(paused[1].start > 2.9))
        fail(QStringLiteral("a word stretched over a pause brought its subtitle in early (") + startList(paused)
            + QLatin1Char(')'));

    const QString clipFile = QStringLiteral("a.mov");
    const CutList clipOnly { { clip(0, 4, 1, clipFile) } };
    // The added clip follows 3 s of recording, so its word at 1.0 s is due at 3 + 1 = 4.0.
    const CutList afterRecording { { clip(0, 3), clip(0, 4, 1, clipFile) } };
    const std::vector<SpokenWord> imported { { QStringLiteral("Imported."), 1.0, 1.5, clipFile } };
    const std::vector<Annotation> alone = SubtitleBuilder::captions(imported, clipOnly, {});
    if (alone.size() != 1 || !(std::abs(alone.front().start - 1.0) < 0.01))
        fail(QStringLiteral("speech in an added clip made no subtitle (") + startList(alone) + QLatin1Char(')'));
    const std::vector<Annotation> behind = SubtitleBuilder::captions(imported, afterRecording, {});
    if (behind.size() != 1 || !(std::abs(behind.front().start - 4.0) < 0.01))
        fail(QStringLiteral("an added clip's subtitle is mistimed (") + startList(behind)
            + QStringLiteral(", wanted 4.0)"));
    // By time alone this word would fit the clip of 0 to 4 s. It has no source while the clip has
    // one, so the source has to be what rules it out.
    if (!SubtitleBuilder::captions({ { QStringLiteral("Recording."), 1.0, 1.5, std::nullopt } }, clipOnly, {}).empty())
        fail(QStringLiteral("speech from a deleted recording still became a subtitle"));

    const Annotation mine = fixtureCaption(QStringLiteral("Mine"), false, 0.055, TextAnchor::top, 2);
    std::vector<Annotation> before { mine };
    // The old list mixes one typed caption with the first run's subtitles. The typed one is found
    // again by id, and the count must equal the new set; leftovers of the old run would push it
    // higher.
    before.insert(before.end(), c1.begin(), c1.end());
    const std::vector<Annotation> replaced = SubtitleBuilder::replacingSubtitles(before, c2);
    const bool keptMine = std::any_of(
        replaced.begin(), replaced.end(), [&](const Annotation& annotation) { return annotation.id == mine.id; });
    const auto subtitles = std::count_if(
        replaced.begin(), replaced.end(), [](const Annotation& annotation) { return annotation.isSubtitle; });
    if (!keptMine || size_t(subtitles) != c2.size())
        fail(QStringLiteral("regenerating subtitles did not keep the hand-written caption"));
    pass(QStringLiteral("subtitles: sentence breaks, two balanced lines, no overlaps, cuts and speed mapped"));
}

// Follows one generated and one typed caption through three changes to the same scene: new style,
// new aspect ratio and new size. Each step starts from an earlier scene, and that scene stays
// alive for comparison.
void checkSubtitleStyleAndAspect(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    const Annotation subtitle = fixtureCaption(QStringLiteral("A generated subtitle"), true, 0.055, TextAnchor::top, 4);
    const Annotation typed = fixtureCaption(QStringLiteral("Typed by hand"), false, 0.07, TextAnchor::top, 4);
    RecordingProject captioned = project;
    captioned.edits.annotations = { subtitle, typed };

    const RenderScene s = RenderScene::make(captioned, 720, QImage(), compositor->sharedDevice());
    // The subtitle carries a size of its own, 0.055, which the project's subtitle style has to
    // override. The typed caption must keep its 0.07.
    if (layer(s, subtitle.id).appearance.size != captioned.render.subtitles.size)
        fail(QStringLiteral("a subtitle was not drawn in the subtitle style"));
    if (layer(s, typed.id).appearance.size != 0.07)
        fail(QStringLiteral("a typed caption was drawn in the subtitle style"));

    RenderSettings restyled = captioned.render;
    const OrvelColor yellow { 1.0, 213.0 / 255.0, 74.0 / 255.0, 1.0 };
    restyled.subtitles.color = yellow;
    restyled.subtitles.size = 0.08;
    // The project passed along still holds the old style in its render settings, so the new look
    // can reach the captions only through the first argument.
    const RenderScene u = s.updating(restyled, captioned);
    const AnnotationLayer& restyledSubtitle = layer(u, subtitle.id);
    if (restyledSubtitle.appearance.size != 0.08 || restyledSubtitle.appearance.color != yellow)
        fail(QStringLiteral("changing the subtitle style did not reach the subtitles"));
    // If the height grows in step with the size, 0.08 passes only while the default subtitle size
    // is below about 0.053. Raising that default means choosing a bigger size here.
    if (!(restyledSubtitle.unitRect.height() > 1.5 * layer(s, subtitle.id).unitRect.height()))
        fail(QStringLiteral("bigger subtitles did not get bigger"));
    // Compares the texture handles and not the pixels: the same handle means that the caption was
    // carried over without being drawn again. Both scenes are still alive, so a freed texture's
    // address cannot be mistaken for a match.
    if (layer(u, typed.id).texture != layer(s, typed.id).texture)
        fail(QStringLiteral("changing the subtitle style redrew a typed caption"));

    // Goes to a portrait frame of 9 to 16, where a caption that kept its old unit rectangle would
    // be squeezed.
    const RenderScene v = s.relaidOut(QSizeF(405, 720));
    for (const QUuid& id : { subtitle.id, typed.id }) {
        const AnnotationLayer& portrait = layer(v, id);
        // Starts at 1, which is 100%, so a caption with no texture or an empty one fails too.
        double deviation = 1;
        if (portrait.texture && !portrait.texture->size().isEmpty()) {
            const QSizeF output = v.layout.outputSize;
            const QSize pixels = portrait.texture->size();
            // Divides the caption's aspect on the output by that of its texture; 1 means no
            // stretching. A unit rectangle of 0.8 by 0.05 on 405 by 720 is 324 by 36 pixels, or 9
            // to 1, and a 648 by 72 texture has the same ratio, giving 0.
            deviation = std::abs((output.width() * portrait.unitRect.width())
                    / (output.height() * portrait.unitRect.height()) / (double(pixels.width()) / pixels.height())
                - 1);
        }
        // Two percent leaves room for textures being whole pixels. Written as a negation so that a
        // NaN from an empty rectangle fails as well.
        if (!(deviation < 0.02))
            fail(QStringLiteral("a caption stretched when the aspect ratio changed (off by %1%)")
                     .arg(static_cast<long long>(deviation * 100)));
    }
    // Twice the portrait size in both directions, so the aspect is unchanged and the typed
    // caption's texture has to be the very same one.
    const RenderScene b = v.relaidOut(QSizeF(810, 1440));
    if (layer(b, typed.id).texture != layer(v, typed.id).texture)
        fail(QStringLiteral("a plain resize redrew captions it did not need to"));

    // An empty replacement list is how subtitles are removed, and captions without the subtitle
    // flag have to survive it.
    const std::vector<Annotation> kept = SubtitleBuilder::replacingSubtitles({ subtitle, typed }, {});
    if (kept.size() != 1 || kept.front().id != typed.id)
        fail(QStringLiteral("removing subtitles removed a typed caption"));

    CaptureMetadata both = project.metadata;
    both.hasSystemAudio = true;
    both.hasMicrophone = true;
    if (SubtitleAudioSources::resolved(SubtitleAudioSource::microphone, both) != SubtitleAudioSource::microphone
        || SubtitleAudioSources::resolved(SubtitleAudioSource::systemAudio, both) != SubtitleAudioSource::systemAudio)
        fail(QStringLiteral("the preferred subtitle audio track was not used"));
    // Takes away just the microphone, so the preference cannot be met and system audio is the one
    // channel left.
    CaptureMetadata noMicrophone = both;
    noMicrophone.hasMicrophone = false;
    if (SubtitleAudioSources::resolved(SubtitleAudioSource::microphone, noMicrophone)
        != SubtitleAudioSource::systemAudio)
        fail(QStringLiteral("no fallback to system audio when a recording has no microphone"));

    RecordingProject twoTracks = project;
    twoTracks.metadata.hasSystemAudio = true;
    twoTracks.metadata.hasMicrophone = true;
    const std::vector<SubtitleAudioSource> offered = SubtitleGenerator::audibleSources(twoTracks);
    // The comparison includes the order: microphone first, then system audio.
    if (offered != std::vector { SubtitleAudioSource::microphone, SubtitleAudioSource::systemAudio }) {
        QStringList names;
        for (const SubtitleAudioSource source : offered)
            names.append(toString(source));
        fail(QStringLiteral("subtitle tracks are offered in the wrong order: [") + names.join(QStringLiteral(", "))
            + QLatin1Char(']'));
    }
    // Muting has to drop the channel from the list even though the metadata still says that it was
    // recorded.
    twoTracks.edits.audio.microphone.isMuted = true;
    if (SubtitleGenerator::audibleSources(twoTracks) != std::vector { SubtitleAudioSource::systemAudio })
        fail(QStringLiteral("a muted microphone is still offered for subtitles"));
    pass(QStringLiteral("subtitle style: one change restyles every subtitle; captions keep their shape across aspect "
                        "ratios"));
}

QString writeTranscriptionFixture(const QString& root)
{
    const QString system = speak(
        QStringLiteral("Bananas are yellow and grow in bunches."), QDir(root).filePath(QStringLiteral("system.aiff")));
    const QString microphone = speak(QStringLiteral("First, open the settings. Then press export."),
        QDir(root).filePath(QStringLiteral("mic.aiff")));
    const QString movie = QDir(root).filePath(QStringLiteral("two-tracks.mov"));
    // The order of the sounds matters: the microphone comes second, and the transcription asks for
    // track 1, counted from zero. Its speech is laid in at 2.0 s, which the timing check relies
    // on.
    muxSounds({ { system, 0 }, { microphone, 2.0 } }, movie, root);
    return movie;
}

void checkTranscription(const QString& root)
{
    const QString english = QStringLiteral("en-US");
    // Without the speech model there is nothing to test, so the check is skipped and not failed,
    // before any sound is made.
    if (!SpeechTranscription::isInstalled(english)) {
        skip(QStringLiteral("transcription"), QStringLiteral("English speech model not installed"));
        return;
    }
    const QString movie = writeTranscriptionFixture(root);
    QFuture<std::vector<SpokenWord>> transcription = SpeechTranscription::transcribe(movie, 1, english);
    // Blocks the calling thread until the words are there, so the transcription must not need this
    // thread's event loop to finish.
    transcription.waitForFinished();
    const std::vector<SpokenWord> heard = transcription.result();

    QStringList texts;
    for (const SpokenWord& word : heard)
        texts.append(word.text);
    const QString transcript = texts.join(QLatin1Char(' ')).toLower();
    // Looks for one word from each spoken sentence in lower case, as a recogniser may vary
    // capitals, punctuation and the rest of the wording.
    if (!transcript.contains(QLatin1String("settings")) || !transcript.contains(QLatin1String("export")))
        fail(QStringLiteral("the narration was not recognised: ") + quoted(transcript));
    // This word is spoken in the system audio alone, so hearing it means that the wrong track was
    // read.
    if (transcript.contains(QLatin1String("banana")))
        fail(QStringLiteral("transcribed the system audio track instead of the microphone"));
    for (size_t i = 1; i < heard.size(); ++i) {
        // Equal starts are accepted; a step back is not.
        if (heard[i].start < heard[i - 1].start)
            fail(QStringLiteral("word times go backwards"));
    }
    // One uncut clip at normal speed leaves the times as they were heard, so the caption's start
    // can be compared directly with the moment of speech.
    const std::vector<Annotation> captions = SubtitleBuilder::captions(heard, CutList { { clip(0, 8) } }, {});
    if (captions.empty() || !captions.front().text.toLower().contains(QLatin1String("first")))
        fail(QStringLiteral("no subtitle came out of the transcript"));
    // Speech begins about 2.0 s into the movie. Times counted from the start of the sound itself
    // would give a caption near 0, well outside the half second allowed for the recogniser.
    if (!(std::abs(captions.front().start - 2.0) < 0.5))
        fail(QStringLiteral("subtitles are not on the recording's clock (first at ") + number(captions.front().start)
            + QStringLiteral("s, spoken at 2.0s)"));
    pass(QStringLiteral("transcription: right track, words on the recording's clock, into subtitles"));
}

} // namespace tavrin::SelfTest
