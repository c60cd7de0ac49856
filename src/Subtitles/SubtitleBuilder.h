#pragma once

#include "Platform/Speech/SpokenWord.h"
#include "Project/Annotation.h"
#include "Project/CutList.h"

#include <vector>

namespace tavrin {

// Turns timed words into caption annotations on a project's output timeline, and swaps a project's generated
// captions for a new set. Pure functions: nothing here touches files, threads or the interface, and every
// function may run on any thread. "Characters" are user-perceived characters (grapheme clusters).
namespace SubtitleBuilder {

// The caption limits and the look of new captions; every caller passes the defaults.
struct Style {
    int maxLineLength = 42; // characters on a line before a caption is split over two lines
    int maxLines = 2; // only as the factor of a caption's length limit (maxLineLength * maxLines)
    double maxDuration = 6.0; // longest span from a caption's first word start to its last word end
    double pauseBreak = 0.8; // a silence this long or longer starts a new caption
    double minDuration = 1.0; // shortest time a caption stays up, counted from its first word
    double linger = 0.4; // time a caption stays up after its last word ends
    double size = 0.042;
    TextAnchor anchor = TextAnchor::bottom;

    bool operator==(const Style&) const = default;
};

// Captions from `words` in source time (the capture movie's clock for words without a source, an imported clip
// file's clock for words with one), mapped through the kept clips of `cuts`, and from `placed` words already in
// output time (added audio tracks, never mapped through the cuts). A word's start is moved to at most one
// estimated speaking time (0.12 s + 0.08 s a character) before its end; words that are empty once trimmed, or
// whose start lies in no kept clip of their file, are dropped. Words are grouped into captions at pauses of
// pauseBreak or more, at sentence ends (". ? ! … 。 ？ ！"), past 84 characters and past maxDuration; a caption
// ends at the earliest of the output's end, 0.04 s before the next caption, and the later of its last word's end
// + linger and its start + minDuration, and is dropped when that leaves 0.05 s or less. A caption longer than
// maxLineLength is split into the two most even lines at a word boundary. Ordered by start; never fails.
std::vector<Annotation> captions(const std::vector<SpokenWord>& words, const CutList& cuts,
    const std::vector<SpokenWord>& placed, const Style& style = {});

// Every annotation that is not a caption (isSubtitle false), in its order, then the new captions, the whole
// sorted by start with a stable sort.
std::vector<Annotation> replacingSubtitles(
    const std::vector<Annotation>& annotations, const std::vector<Annotation>& with);

// The number of user-perceived characters of a text.
int characterCount(const QString& text);

} // namespace SubtitleBuilder

} // namespace tavrin
