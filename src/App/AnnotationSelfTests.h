#pragma once

#include <QString>

namespace tavrin {
class AnnotationBoard;
}

namespace tavrin::AnnotationSelfTests {

// The screenshot self-test's annotation checks, which the application hands to the run (SelfTest::AnnotationChecks):
// they use the editors' selection and clipboard, which the self-test's own area cannot reach. Both throw
// SelfTest::TestFailure at the first expectation that fails and print one pass line. Main thread.

// Clicks and Shift-clicks on two annotations: the selection is a set, and an emptied one is no selection at all.
// The plain click reads the keyboard's modifiers as the annotation overlay's click does.
void checkSelection();

// Five annotations of different kinds (an arrow, a drawing, a blur region, a step badge with its picture in assets
// and a caption) copied to the board, read back and pasted: each write must take ("clipboard: the payload would not
// encode" for the five, "clipboard: a single caption did not also go over as its words" for the caption), the
// payload travels under the program's own type only, comes back unchanged, and a paste gives new ids and picture
// files, keeps blur regions and step numbers, drops the subtitle flag and lands one step beside the original. A
// lone caption also goes over as its words.
void checkClipboard(const QString& assets, AnnotationBoard& board);
// The same through an X selection of this check's own, "app.tavrin.selftest-<uuid>" (SelectionBoard), never the
// user's clipboard nor another check's, given up on every way out; skipped ("no X display") when no X server answers.
void checkClipboard(const QString& assets);

} // namespace tavrin::AnnotationSelfTests
