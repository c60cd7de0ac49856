/*
 * Sends real key presses through xdotool and waits until Qt has delivered the expected number of
 * shortcut events.
 */
#include "TestSupport/ShortcutPresses.h"

#include "TestSupport/CommandLine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>

namespace tavrin::test {

namespace {

// As a filter on the application object, it sees events for every receiver in the main thread; it
// passes them on, so the shortcuts still act.
class ShortcutCounter : public QObject {
public:
    ShortcutCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShortcutCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool pressShortcuts(const QString& keys, int shortcuts)
{
    // Installed before the keys are sent, so that no early shortcut is missed.
    ShortcutCounter counter;
    QStringList arguments { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40") };
    arguments << keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!runCommand(QStringLiteral("xdotool"), arguments))
        return false;
    // Qt's events are processed while waiting, for at most 20 seconds. Success comes as soon as
    // the count is reached, so surplus shortcuts go unnoticed.
    return QTest::qWaitFor([&] { return counter.count >= shortcuts; }, 20000);
}

} // namespace tavrin::test
