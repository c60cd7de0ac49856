#pragma once

#include "Support/Error.h"

#include <QString>
#include <QStringList>

namespace tavrin {

// The built-in end-to-end run of `tavrin --selftest`: a synthetic project is written to a scratch workspace,
// and a fixed sequence of checks compares what the program's own code makes of it with exact expected
// values, one report line per passed step, stopping at the first miss. Its functions live in this
// namespace, spread over SelfTest*.h by group (runner, fixture, checks).
namespace SelfTest {

// A failed expectation of a check or fixture; message() is the whole sentence the report prints, detail()
// what a library said (logged, not printed).
class TestFailure : public Error {
public:
    explicit TestFailure(QString message, QString detail = {});
};

// Runs the suite for `tavrin --selftest` (arguments: the full argument vector; "--screenshots-only" runs
// only the screenshot checks). Needs a QApplication; must be called on its thread, which keeps turning the
// event loop while the suite runs on a pool thread. Prints the report on standard output and returns the
// exit status: 0 when every check passed or was skipped, 1 at the first failure.
//
// Test hook: when the environment variable TAVRIN_SELFTEST_FAIL names a check (its name as in the skip
// lines, e.g. "cut list"), the run fails with an injected message when it reaches that check.
int run(const QStringList& arguments);

// The suite itself on the calling thread: workspace, fixture, checks, artefacts. Throws the first failure;
// the workspace is removed on every way out. Prints every line but the final verdict.
void runSuite(const QStringList& arguments);

// Report lines on standard output, each written whole and flushed at once.
void printLine(const QString& line);
// "  ✓ " and the summary of a passed step.
void pass(const QString& summary);
// "  – <name> check skipped (<reason>)": a check that did not run; it counts as passed.
void skip(const QString& name, const QString& reason);

// Throws TestFailure with the message.
[[noreturn]] void fail(const QString& message);
// The text of a number in a message: the shortest decimal that reads back the same, ".0" on whole numbers.
QString number(double value);

// Folder and marker names of the run.
inline constexpr const char* workspacePrefix = "tavrin-selftest-";
inline constexpr const char* artefactFolderName = "tavrin-selftest";
// Written into the artefact folder when the run makes it; only a folder holding it is ever replaced.
inline constexpr const char* artefactMarker = ".tavrin-selftest-artefacts";

// The artefact folder: "tavrin-selftest" in the user's desktop folder (~/Desktop when the desktop names
// none).
QString artefactFolder();

} // namespace SelfTest

} // namespace tavrin
