#pragma once

#include <QString>

namespace tavrin::test {

// Copies the program's shaders into a folder (writable), so a test can break one and build a compositor from
// the copy. Fails the test when a file cannot be copied.
void copyShaders(const QString& folder);

} // namespace tavrin::test
