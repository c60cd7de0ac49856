#pragma once

#include <cstdint>

namespace tavrin::test {

struct SelectionTake {
    bool held = false; // whether the other client held the selection before it quit
    uint8_t ownerNotice = 0; // the event type of the XFixes owner notice; 0 without XFixes
};

// Another X client takes the named selection ("CLIPBOARD", or a program's own) at the server's present time from a
// connection of its own, and quits: the selection is left without an owner, its last change at that time.
SelectionTake takeSelectionAndQuit(const char* selection);

} // namespace tavrin::test
