#pragma once

#include "Platform/X11/Desktop.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <optional>

namespace tavrin {

// The on-screen windows from front to back, for ordering the window picker. Stateless; never fails.
class WindowOrder {
public:
    // The ids of the windows the desktop shows now, frontmost first: windows that are on screen (not
    // minimized, not on another workspace) and not nearly transparent (opacity above 0.05). Empty when the
    // desktop cannot be asked.
    static QList<uint32_t> frontToBack();
    // The same, read only from a window manager's stacking list: nothing when the desktop cannot be asked or no
    // EWMH window manager keeps that list (the bare X server's order says nothing about what the user sees).
    static std::optional<QList<uint32_t>> listedFrontToBack();
    // The same rule over a window list given front to back.
    static QList<uint32_t> frontToBack(const QList<WindowInfo>& windows);

    // Window id -> position in frontToBack() (0 = frontmost).
    static QHash<uint32_t, int> ranks();
    // Positions in an order; an id listed twice keeps its frontmost position.
    static QHash<uint32_t, int> ranks(const QList<uint32_t>& order);
};

} // namespace tavrin
