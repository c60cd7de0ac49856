#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tavrin::test {

// Lets processes started one after another take a step at the same moment. The test holds the gate shut (an
// exclusive flock on a file of its own); each child waits at it (pass(), a shared lock) after saying "ready" on
// its standard output; open() lets every waiting child through at once.
class StartGate {
public:
    StartGate();
    ~StartGate();
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    const QString& path() const { return m_path; }
    bool isShut() const { return m_descriptor >= 0; }

    // Starts this test program again, running only the test named (a disabled one too), with the gate's path in
    // TAVRIN_START_GATE and the variables given ("NAME=value") over this program's environment. Its standard output
    // is read through the process; its errors go to this program's.
    std::unique_ptr<QProcess> startChild(const QString& test, const QStringList& variables = {}) const;
    // Waits until every child has said "ready" (each about to wait at the gate), then opens it. False when a child
    // ended or stayed silent instead.
    bool openWhenReady(const std::vector<std::unique_ptr<QProcess>>& children);

    // In a child: says "ready" and waits until the gate in TAVRIN_START_GATE opens. False when there is none.
    static bool pass();

private:
    QTemporaryDir m_folder;
    QString m_path;
    int m_descriptor = -1;
};

} // namespace tavrin::test
