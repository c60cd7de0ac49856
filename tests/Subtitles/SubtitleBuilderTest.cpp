#include "Subtitles/SubtitleBuilder.h"

#include "SubtitleTestKit.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

using test::clip;

SpokenWord word(const char* text, double start, double end, std::optional<QString> source = std::nullopt)
{
    return { QString::fromUtf8(text), start, end, std::move(source) };
}

struct Timed {
    QString text;
    double start;
    double end;
};

std::vector<Timed> timed(const std::vector<Annotation>& captions)
{
    std::vector<Timed> result;
    for (const Annotation& caption : captions)
        result.push_back({ caption.text, caption.start, caption.end });
    return result;
}

// Each row: words in source time, placed words, the cut list, and the captions expected (text, start, end).
struct Case {
    const char* name;
    std::vector<SpokenWord> words;
    std::vector<SpokenWord> placed;
    CutList cuts;
    std::vector<Timed> expected;
};

void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.name;
}

// A source word's end is looked up 1 ms inside the word (so it stays in its clip), which the ends below show.
class SubtitleBuilderCases : public ::testing::TestWithParam<Case> { };

TEST_P(SubtitleBuilderCases, MakesTheExpectedCaptions)
{
    const Case& row = GetParam();
    const std::vector<Timed> made = timed(SubtitleBuilder::captions(row.words, row.cuts, row.placed));
    ASSERT_EQ(made.size(), row.expected.size()) << row.name;
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].text, row.expected[i].text) << row.name << " caption " << i;
        EXPECT_NEAR(made[i].start, row.expected[i].start, 1e-9) << row.name << " caption " << i;
        EXPECT_NEAR(made[i].end, row.expected[i].end, 1e-9) << row.name << " caption " << i;
    }
}

const CutList whole { { clip(0, 20) } };

INSTANTIATE_TEST_SUITE_P(Table, SubtitleBuilderCases,
    ::testing::Values(Case { "no words", {}, {}, whole, {} },
        Case { "only whitespace", { word("  ", 1, 1.2), word("\n", 2, 2.2) }, {}, whole, {} },
        // A five-letter word said over 2 s is moved to its last 0.52 s; it stays up for minDuration.
        Case { "stretched word", { word("hello", 1.0, 3.0) }, {}, whole, { { "hello", 2.48, 3.48 } } },
        // A pause of exactly 0.8 s breaks; 0.79 s does not.
        Case { "pause of 0.8", { word("one", 1.0, 1.2), word("two", 2.0, 2.2) }, {}, whole,
            { { "one", 1.0, 1.96 }, { "two", 2.0, 3.0 } } },
        Case { "pause of 0.79", { word("one", 1.0, 1.2), word("two", 1.99, 2.19) }, {}, whole,
            { { "one two", 1.0, 2.589 } } },
        Case { "full stop", { word("one.", 1.0, 1.2), word("two", 1.3, 1.5) }, {}, whole,
            { { "one.", 1.0, 1.26 }, { "two", 1.3, 2.3 } } },
        Case { "question mark", { word("one?", 1.0, 1.2), word("two", 1.3, 1.5) }, {}, whole,
            { { "one?", 1.0, 1.26 }, { "two", 1.3, 2.3 } } },
        Case { "exclamation mark", { word("one!", 1.0, 1.2), word("two", 1.3, 1.5) }, {}, whole,
            { { "one!", 1.0, 1.26 }, { "two", 1.3, 2.3 } } },
        Case { "ellipsis", { word("one…", 1.0, 1.2), word("two", 1.3, 1.5) }, {}, whole,
            { { "one…", 1.0, 1.26 }, { "two", 1.3, 2.3 } } },
        Case { "ideographic full stop", { word("一。", 1.0, 1.2), word("二", 1.3, 1.5) }, {}, whole,
            { { "一。", 1.0, 1.26 }, { "二", 1.3, 2.3 } } },
        Case { "fullwidth question mark", { word("一？", 1.0, 1.2), word("二", 1.3, 1.5) }, {}, whole,
            { { "一？", 1.0, 1.26 }, { "二", 1.3, 2.3 } } },
        Case { "fullwidth exclamation mark", { word("一！", 1.0, 1.2), word("二", 1.3, 1.5) }, {}, whole,
            { { "一！", 1.0, 1.26 }, { "二", 1.3, 2.3 } } },
        Case { "comma", { word("one,", 1.0, 1.2), word("two", 1.3, 1.5) }, {}, whole, { { "one, two", 1.0, 2.0 } } },
        // Past 6 s from the first word's start a new caption begins.
        Case { "longest caption",
            { word("a", 1.0, 1.2), word("b", 1.7, 1.9), word("c", 2.4, 2.6), word("d", 3.1, 3.3), word("e", 3.8, 4.0),
                word("f", 4.5, 4.7), word("g", 5.2, 5.4), word("h", 5.9, 6.1), word("iiiiii", 6.6, 7.2) },
            {}, whole, { { "a b c d e f g h", 1.0, 6.499 }, { "iiiiii", 6.6, 7.6 } } },
        // 43 characters on one line: split where the two lines are most even.
        Case { "two lines",
            { word("aaaaaaaaaa", 1.0, 1.1), word("bbbbbbbbbb", 1.1, 1.2), word("cccc", 1.2, 1.3),
                word("dddddddddd", 1.3, 1.4), word("eeeee", 1.4, 1.5) },
            {}, whole, { { "aaaaaaaaaa bbbbbbbbbb\ncccc dddddddddd eeeee", 1.0, 2.0 } } },
        Case { "one long word", { word("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx", 1.0, 5.0) }, {}, whole,
            { { "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx", 1.0, 5.399 } } },
        // A caption never runs past the output's end.
        Case { "output end", { word("late", 19.5, 19.7) }, {}, whole, { { "late", 19.5, 20.0 } } },
        Case { "too short at the end", { word("late", 19.96, 19.98) }, {}, whole, {} },
        // Speed 2 from source 10 s at output 4 s: source 12 s plays at 5 s.
        Case { "speed", { word("fast", 12.0, 12.2) }, {}, CutList { { clip(0, 4), clip(10, 20, 2) } },
            { { "fast", 5.0, 6.0 } } },
        Case { "cut away", { word("gone", 5.0, 5.2) }, {}, CutList { { clip(0, 4), clip(10, 20) } }, {} },
        Case { "deleted recording", { word("gone", 1.0, 1.2) }, {},
            CutList { { clip(0, 4, 1, QStringLiteral("a.mov")) } }, {} },
        Case { "imported clip", { word("clip", 1.0, 1.2, QStringLiteral("a.mov")) }, {},
            CutList { { clip(0, 3), clip(0, 4, 1, QStringLiteral("b.mov")), clip(0, 4, 1, QStringLiteral("a.mov")) } },
            { { "clip", 8.0, 9.0 } } },
        // A word running into a cut keeps its length at the speed of the clip holding its start.
        Case { "end in a cut", { word("edge", 3.8, 4.2) }, {}, CutList { { clip(0, 4), clip(10, 20) } },
            { { "edge", 3.8, 4.8 } } },
        // Placed words keep their times, even when the cuts removed the start of the recording.
        Case { "placed", {}, { word("hello", 4.0, 4.4) }, CutList { { clip(2, 10) } }, { { "hello", 4.0, 5.0 } } },
        Case { "placed without output", {}, { word("hello", 4.0, 4.4) }, CutList {}, {} }),
    [](const ::testing::TestParamInfo<Case>& info) { return test::caseName(info.param.name); });

TEST(SubtitleBuilder, CaptionsCarryTheSubtitleLook)
{
    const std::vector<Annotation> made = SubtitleBuilder::captions({ word(" hi ", 1, 1.2) }, whole, {});
    ASSERT_EQ(made.size(), 1u);
    Annotation expected = made.front();
    expected.text = QStringLiteral("hi");
    expected.kind = AnnotationKind::text;
    expected.color = OrvelColor { 1, 1, 1, 1 };
    expected.backdrop = OrvelColor { 0, 0, 0, 0.62 };
    expected.anchor = TextAnchor::bottom;
    expected.placedFreely = false;
    expected.isSubtitle = true;
    expected.size = 0.042;
    expected.from = QPointF(0.3, 0.34);
    expected.to = QPointF(0.62, 0.6);
    expected.anchoredToContent = true;
    EXPECT_EQ(made.front(), expected);
    EXPECT_TRUE(made.front().points.empty());
    EXPECT_FALSE(made.front().imageAsset.has_value());
}

TEST(SubtitleBuilder, CaptionsNeverOverlap)
{
    std::vector<SpokenWord> words;
    for (int i = 0; i < 40; ++i)
        words.push_back(word(i % 3 == 2 ? "word." : "word", 0.5 + i * 0.35, 0.75 + i * 0.35));
    const std::vector<Annotation> made = SubtitleBuilder::captions(words, whole, {});
    ASSERT_GT(made.size(), 3u);
    for (size_t i = 1; i < made.size(); ++i)
        EXPECT_LE(made[i - 1].end, made[i].start - 0.04 + 1e-9) << i;
}

TEST(SubtitleBuilder, ReplacingKeepsEveryOtherAnnotationInOrder)
{
    Annotation typed = test::annotation(1, 3);
    Annotation shape = test::annotation(1, 2);
    shape.kind = AnnotationKind::rectangle;
    const Annotation oldCaption = test::annotation(0.5, 1, true);
    Annotation fresh = test::annotation(1, 2, true);

    const std::vector<Annotation> removed = SubtitleBuilder::replacingSubtitles({ typed, oldCaption, shape }, {});
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].id, typed.id);
    EXPECT_EQ(removed[1].id, shape.id);

    const std::vector<Annotation> replaced
        = SubtitleBuilder::replacingSubtitles({ typed, oldCaption, shape }, { fresh });
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0].id, typed.id); // equal starts keep their order: earlier annotations first
    EXPECT_EQ(replaced[1].id, shape.id);
    EXPECT_EQ(replaced[2].id, fresh.id);
}

} // namespace
} // namespace tavrin
