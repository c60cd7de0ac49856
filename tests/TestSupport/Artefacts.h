#pragma once

#include <QImage>
#include <QString>

namespace tavrin::test {

// Asks for real windows when the test environment has an X server (the test program would otherwise pick the
// offscreen platform): they go to an X server of the program's own (serverForTheApplication); true then. Call
// it from a static initializer, before the test program's QApplication exists.
bool preferTheXServer();

// Writes a grab where a person can look at it, when the run names a folder for that (TAVRIN_TEST_ARTEFACTS).
void keepGrab(const QImage& grab, const QString& name);
// Copies a file there likewise (a recording to measure with other tools), replacing one of the same name.
void keepFile(const QString& path, const QString& name);

} // namespace tavrin::test
