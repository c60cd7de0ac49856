#pragma once

#include <QProcess>
#include <QString>

namespace tavrin::test {

// A session bus of the test's own (dbus-daemon), stopped with it. `address` is empty when the daemon did not start.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    QString address;

private:
    QProcess m_daemon;
};

// A process connects to its session bus once, so a test that needs a bus of its own runs its body as a child: one
// disabled test of this program (`test`, "Suite.DISABLED_Name"), whose session bus is `bus`. The child sees its own
// name in TAVRIN_TEST_CHILD (isChildTest). Adds a failure unless it passed.
void expectChildPasses(const PrivateSessionBus& bus, const QString& test);

// Whether this process runs `test` as the child of expectChildPasses.
bool isChildTest(const QString& test);

} // namespace tavrin::test
