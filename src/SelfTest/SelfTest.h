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
// only the screenshot checks) and prints the whole report on standard output, the verdict last. Returns
// true when every check passed or was skipped, false at the first failure. Runs on a pool thread while the
// QApplication's thread keeps turning its event loop (the process entry does both).
//
// Test hook: when the environment variable TAVRIN_SELFTEST_FAIL names a check (its name as in the skip
// lines, e.g. "cut list"), the run fails with an injected message when it reaches that check.
bool runReported(const QStringList& arguments);

// The suite itself on the calling thread: workspace, fixture, checks, artefacts. Throws the first failure;
// the workspace is removed on every way out. Prints every line but the final verdict.
void runSuite(const QStringList& arguments);

// Report lines on standard output, each written whole and flushed at once.
void printLine(const QString& line);
// Prints the report's last line; lines printed after it (by a run still going on another thread) are dropped.
void closeReport(const QString& line);
// "  ✓ " and the summary of a passed step.
void pass(const QString& summary);
// "  – <name> check skipped (<reason>)": a check that did not run; it counts as passed.
void skip(const QString& name, const QString& reason);

// Throws TestFailure with the message.
[[noreturn]] void fail(const QString& message);
// The text of a number in a message: the shortest decimal that reads back the same, ".0" on whole numbers.
QString number(double value);

// Removes a file, a symbolic link (never what it points to) or a folder with its contents (links inside are
// removed as links). Errors are ignored.
void removeEntry(const QString& path);
// Copies a folder with its files and sub-folders; links are not followed. Returns false when anything could not
// be copied.
bool copyFolder(const QString& from, const QString& to);

// Folder and marker names of the run.
inline constexpr const char* workspacePrefix = "tavrin-selftest-";
inline constexpr const char* artefactFolderName = "tavrin-selftest";
// Written into the artefact folder when the run makes it; only a folder holding it is ever replaced.
inline constexpr const char* artefactMarker = ".tavrin-selftest-artefacts";

// The artefact folder: "tavrin-selftest" in the user's desktop folder (~/Desktop when the desktop names
// none).
QString artefactFolder();

// Puts a passing run's artefacts (frame.png, out.mp4, out.gif and canvas.png from the workspace, and the bundle as
// "Synthetic.tavrin") into folder and prints the artefacts line. A folder of that name is replaced only when an
// earlier run made it (it holds the marker, and it is a real folder, not a link); anything else there is left
// as it is, and so are files in our folder that no run wrote: a folder not made by the self-test is reported
// and left alone. Throws TestFailure ("the artefacts could not be saved: …") when the folder cannot be made or
// written or an artefact cannot be copied (a missing one included).
void saveArtefacts(const QString& workspace, const QString& bundle, const QString& folder);

// Removes the workspace of the run in progress, if there is one, while the run may still be writing into it:
// for a run that is interrupted, just before the process ends. The folder is first renamed, so that the run
// can no longer make files under its name. Any thread.
void removeRunningWorkspace();

} // namespace SelfTest

} // namespace tavrin
