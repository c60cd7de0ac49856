#pragma once

#include <QImage>
#include <QString>

namespace tavrin::test {

// Asks for real windows on the test environment's X server when there is one (the test program would
// otherwise pick the offscreen platform); true when the X server is used. Call it from a static initializer,
// before the test program's QApplication exists.
bool preferTheXServer();

// Writes a grab where a person can look at it, when the run names a folder for that (TAVRIN_TEST_ARTEFACTS).
void keepGrab(const QImage& grab, const QString& name);

} // namespace tavrin::test
