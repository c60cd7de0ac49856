#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>

namespace tavrin::test {

// Another X client takes the clipboard and quits at once, and this program does not hear of it while the object
// lives: every event that carries the server's time (input, crossing, property and selection events, the XFixes
// owner notice) is held back from it, as when the other program copies between the last event this program saw
// and its next write. That write goes out with the time of that event, older than the clipboard's last change, and
// the X server ignores it: the clipboard is left without an owner. Needs this program on the X server (the xcb
// platform) and a write of its own to the clipboard before, so that it has an event time. Going, it lets the
// program hear of another take, so later writes take.
class ClipboardTakenElsewhere : public QAbstractNativeEventFilter {
public:
    ClipboardTakenElsewhere();
    ~ClipboardTakenElsewhere() override;

    // Whether the other client held the clipboard before it quit.
    bool took() const { return m_took; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool m_took = false;
    uint8_t m_ownerNotice = 0; // the event type of the XFixes owner notice; 0 without XFixes
};

} // namespace tavrin::test
