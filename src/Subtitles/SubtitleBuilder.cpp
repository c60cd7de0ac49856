/*
 * Turns recognised words into timed caption annotations on the output timeline. Words already
 * placed there and source words mapped through the cuts are merged and sorted by start, then
 * gathered into groups until a pause, a length or duration limit, or the end of a sentence closes
 * one. Each group becomes one caption, shortened where the next would follow too closely. A
 * separate step swaps the old subtitles in a list of annotations for new ones. No state is kept
 * between calls.
 */
#include "Subtitles/SubtitleBuilder.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tavrin::SubtitleBuilder {

namespace {

constexpr double kSpeakingBase = 0.12; // estimated speaking time of a word: this plus kSpeakingPerCharacter a character
constexpr double kSpeakingPerCharacter = 0.08;
constexpr double kShortestWord = 0.05;
constexpr double kEndProbe = 0.001; // a word's end is looked up this much before it, inside the word
constexpr double kGapBeforeNext = 0.04;
constexpr double kShortestCaption = 0.05;
constexpr double kSlowestSpeed = 0.01;

struct TimedWord {
    QString text;
    double start = 0;
    double end = 0;
};

// Speeds are divisors here, so zero and negative values are raised to 0.01.
double usableSpeed(double speed)
{
    return std::max(speed, kSlowestSpeed);
}

// The last user-perceived character of a text; empty for an empty text.
QString lastCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype end = finder.position();
    const qsizetype start = finder.toPreviousBoundary();
    return text.mid(start, end - start);
}

// Only the very last character counts, so a word that ends in a quotation mark after its full stop
// does not end a sentence.
bool endsSentence(const QString& word)
{
    static const QStringList marks { QStringLiteral("."), QStringLiteral("?"), QStringLiteral("!"),
        QStringLiteral("\u2026"), QStringLiteral("\u3002"), QStringLiteral("\uFF1F"), QStringLiteral("\uFF01") };
    return marks.contains(lastCharacter(word));
}

// A word's start moved to at most one estimated speaking time before its end, so a word the recogniser stretched
// over a pause before it starts where it was really said; its text trimmed. Absent for an empty word.
std::optional<TimedWord> adjusted(const SpokenWord& word)
{
    // For "hello" the estimate is 0.12 + 5 × 0.08 = 0.52 seconds: spoken from 10.0 to 12.0, it is
    // moved to start at 11.48. A word no longer than its estimate keeps its start.
    const double estimate = kSpeakingBase + kSpeakingPerCharacter * characterCount(word.text);
    const double start = estimate < word.end - word.start ? word.end - estimate : word.start;
    const QString text = word.text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return TimedWord { text, start, word.end };
}

// The speed of the first kept clip of the source that holds the time; 1 when none does.
double speedAt(double time, const std::optional<QString>& source, const CutList& cuts)
{
    for (const ClipSegment& clip : cuts.segments) {
        // A clip includes its start but not its end, so a time on the border of two adjoining
        // clips belongs to the later one.
        if (clip.source == source && clip.start <= time && time < clip.end)
            return usableSpeed(clip.speed);
    }
    return 1;
}

// A source word on the output timeline; absent when its start lies in no kept clip of its file.
std::optional<TimedWord> placedThroughCuts(const SpokenWord& word, const CutList& cuts)
{
    const std::optional<TimedWord> timed = adjusted(word);
    if (!timed)
        return std::nullopt;
    // Sums the output length of the clips already passed. With clips 0–4 at speed 2 and 10–20 at
    // speed 1, a word starting at 11 lands at 2 + 1 = 3.
    double output = 0;
    for (const ClipSegment& clip : cuts.segments) {
        if (clip.source == word.source && clip.start <= timed->start && timed->start < clip.end) {
            const double start = output + (timed->start - clip.start) / usableSpeed(clip.speed);
            // A word that ends exactly where its clip does is looked up just inside it; the
            // maximum keeps the lookup from falling before the word's start. If the end has no
            // output time, the word's own length, scaled by the speed at its start, is used
            // instead.
            const std::optional<double> mappedEnd
                = cuts.outputTime(std::max(timed->start, timed->end - kEndProbe), word.source);
            const double end = mappedEnd
                ? *mappedEnd
                : start + (timed->end - timed->start) / speedAt(timed->start, word.source, cuts);
            return TimedWord { timed->text, start, std::max(end, start + kShortestWord) };
        }
        // An inverted clip counts as empty, so it cannot move later words backwards.
        output += std::max(clip.end - clip.start, 0.0) / usableSpeed(clip.speed);
    }
    return std::nullopt;
}

int lengthOf(const std::vector<TimedWord>& words)
{
    // Counts the spaces that joined() will put between words: words of 5 and 3 characters give 9.
    int length = words.empty() ? 0 : int(words.size()) - 1;
    for (const TimedWord& word : words)
        length += characterCount(word.text);
    return length;
}

QString joined(std::vector<TimedWord>::const_iterator from, std::vector<TimedWord>::const_iterator to)
{
    QStringList texts;
    for (auto it = from; it != to; ++it)
        texts.append(it->text);
    return texts.join(QLatin1Char(' '));
}

// One line, or two lines split at the word boundary that makes them most even (the first such on a tie).
QString captionText(const std::vector<TimedWord>& words, const Style& style)
{
    const QString line = joined(words.begin(), words.end());
    if (characterCount(line) <= style.maxLineLength || words.size() < 2)
        return line;
    QString best;
    int bestDifference = std::numeric_limits<int>::max();
    for (size_t split = 1; split < words.size(); ++split) {
        const QString first = joined(words.begin(), words.begin() + qsizetype(split));
        const QString second = joined(words.begin() + qsizetype(split), words.end());
        const int difference = std::abs(characterCount(first) - characterCount(second));
        // For "aaaa bb cc dd" the splits differ by 4, 2 and 8 characters, so the second wins:
        // "aaaa bb" over "cc dd".
        if (difference < bestDifference) {
            bestDifference = difference;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}

Annotation captionAnnotation(double start, double end, const QString& text, const Style& style)
{
    Annotation caption;
    caption.kind = AnnotationKind::text;
    caption.start = start;
    caption.end = end;
    caption.color = OrvelColor { 1, 1, 1, 1 };
    caption.text = text;
    caption.backdrop = OrvelColor { 0, 0, 0, 0.62 };
    caption.anchor = style.anchor;
    caption.placedFreely = false;
    // This flag is how replacingSubtitles() recognises captions to remove; without it, old ones
    // would stay beside the new.
    caption.isSubtitle = true;
    caption.size = style.size;
    caption.from = QPointF(0.3, 0.34);
    caption.to = QPointF(0.62, 0.6);
    caption.filled = false;
    caption.points.clear();
    caption.imageAsset.reset();
    caption.imageAspect = 1;
    caption.anchoredToContent = true;
    return caption;
}

} // namespace

// Counts what a reader sees as characters, not UTF-16 units: a letter with a combining accent is
// one. Every length limit and the speaking estimate rest on this.
int characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::vector<Annotation> captions(const std::vector<SpokenWord>& words, const CutList& cuts,
    const std::vector<SpokenWord>& placed, const Style& style)
{
    std::vector<TimedWord> timed;
    // These words already carry output times, so they skip the cuts and get only the start
    // correction and the shortest length.
    for (const SpokenWord& word : placed) {
        if (const std::optional<TimedWord> kept = adjusted(word))
            timed.push_back({ kept->text, kept->start, std::max(kept->end, kept->start + kShortestWord) });
    }
    for (const SpokenWord& word : words) {
        if (const std::optional<TimedWord> kept = placedThroughCuts(word, cuts))
            timed.push_back(*kept);
    }
    // Grouping compares each word with the one before and needs ascending starts. On equal starts
    // the stable sort keeps placed words ahead of source words.
    std::stable_sort(
        timed.begin(), timed.end(), [](const TimedWord& a, const TimedWord& b) { return a.start < b.start; });

    std::vector<std::vector<TimedWord>> groups;
    std::vector<TimedWord> open;
    for (const TimedWord& word : timed) {
        if (!open.empty()) {
            // The limits are tested with the new word included, so a group closes before it would
            // exceed them. A word that is too long by itself still forms a group, because an empty
            // group is never tested.
            std::vector<TimedWord> longer = open;
            longer.push_back(word);
            // The sentence test looks at the last word already in the group, so the closing mark
            // stays with its own sentence.
            const bool breaks = word.start - open.back().end >= style.pauseBreak
                || lengthOf(longer) > style.maxLineLength * style.maxLines
                || word.end - open.front().start > style.maxDuration || endsSentence(open.back().text);
            if (breaks)
                groups.push_back(std::exchange(open, {}));
        }
        open.push_back(word);
    }
    if (!open.empty())
        groups.push_back(std::move(open));

    const double outputEnd = cuts.outputDuration();
    std::vector<Annotation> result;
    for (size_t i = 0; i < groups.size(); ++i) {
        const std::vector<TimedWord>& group = groups[i];
        const double start = group.front().start;
        // With a start of 2.0, a last word ending at 2.4, a linger of 0.3 and a minimum of 1, the
        // end is max(2.7, 3.0) = 3.0. If the next group starts at 2.9, it is pulled back to 2.86,
        // even though that is below the minimum.
        double end = std::min(outputEnd, std::max(group.back().end + style.linger, start + style.minDuration));
        if (i + 1 < groups.size())
            end = std::min(end, groups[i + 1].front().start - kGapBeforeNext);
        // Drops a caption left with 0.05 seconds or less, including one that starts at or after
        // the end of the output.
        if (start + kShortestCaption < end)
            result.push_back(captionAnnotation(start, end, captionText(group, style), style));
    }
    return result;
}

std::vector<Annotation> replacingSubtitles(
    const std::vector<Annotation>& annotations, const std::vector<Annotation>& with)
{
    std::vector<Annotation> result;
    std::copy_if(annotations.begin(), annotations.end(), std::back_inserter(result),
        [](const Annotation& annotation) { return !annotation.isSubtitle; });
    result.insert(result.end(), with.begin(), with.end());
    // The stable sort leaves kept annotations ahead of new captions that start at the same time,
    // and otherwise preserves the order within each list.
    std::stable_sort(
        result.begin(), result.end(), [](const Annotation& a, const Annotation& b) { return a.start < b.start; });
    return result;
}

} // namespace tavrin::SubtitleBuilder
