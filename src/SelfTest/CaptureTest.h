#pragma once

#include "Project/CaptureOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin {

// `tavrin --capturetest [report]`: a live test of the real recording pipeline instead of the application. It opens a
// small still window of its own on the X display, records an area inside it and checks that the recording's timer
// runs while nothing on the area changes and that the still tail of a 3 s take is in the movie and its metadata;
// then it records four short takes with the microphone (no device id, the default microphone's id, with system
// audio, and as the capture bar is set with its level meter running) and checks that the microphone reached each
// file. Recordings go into a scratch folder in the temporary folder ("tavrin-capturetest-<UUID>"), removed on
// every way out; nothing of the user's settings, recordings or windows is touched.
//
// Every line it reports goes to standard output and, when a report file follows the flag (an argument not
// beginning with "-"; relative to the working directory), rewrites that file with every line said so far, so the
// file always ends with the last line. The last line is "✅ capture test passed" (status 0) or "❌ " and the first
// failure's sentence (status 1).
//
// Test hook: the environment variable TAVRIN_CAPTURETEST_FAIL set to "timer", "tail" or "microphone" makes that
// judgement fail as if what it checks had gone wrong (the timer stood still; the tail was lost; no microphone buffer
// arrived), so the failure exits can be tested on a machine where everything works.
namespace CaptureTest {

// Runs the test on the main thread, turning its event loop; a QApplication on an X display exists. barSettings are
// the capture options the capture bar keeps (its microphone and system-audio choice). Returns the exit status.
int run(const QStringList& arguments, const CaptureOptions& barSettings);

// The report file named after the first "--capturetest"; nothing when none follows it or the next argument begins
// with "-".
std::optional<QString> reportPath(const QStringList& arguments, const QString& workingDirectory);

} // namespace CaptureTest

} // namespace tavrin
