#pragma once

#include <QString>
#include <QStringList>

namespace tavrin::test {

// A test of what a process does once (a connection it makes on first use, a store it opens once) cannot share its
// process with the tests before it, so it runs its body as a child: one disabled test of this program (`test`,
// "Suite.DISABLED_Name"), with the environment's "NAME=value" entries set over this one's. The child sees its own
// name in TAVRIN_TEST_CHILD (isChildTest). Adds a failure unless it passed.
void expectChildPasses(const QString& test, const QStringList& environment = {});

// Whether this process runs `test` as the child of expectChildPasses.
bool isChildTest(const QString& test);

} // namespace tavrin::test
