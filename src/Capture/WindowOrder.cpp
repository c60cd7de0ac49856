/*
 * Filters the desktop's window list down to the ids a user can see and turns that order into
 * ranks; a failed desktop query ends here as an empty list or nullopt.
 */
#include "Capture/WindowOrder.h"

#include "Support/Error.h"

namespace tavrin {

QList<uint32_t> WindowOrder::frontToBack()
{
    try {
        return frontToBack(Desktop().windowsFrontToBack());
    } catch (const Error&) {
        return {};
    }
}

std::optional<QList<uint32_t>> WindowOrder::listedFrontToBack()
{
    try {
        const Desktop desktop;
        if (!desktop.listsStacking())
            return std::nullopt;
        return frontToBack(desktop.windowsFrontToBack());
    } catch (const Error&) {
        return std::nullopt;
    }
}

QList<uint32_t> WindowOrder::frontToBack(const QList<WindowInfo>& windows)
{
    QList<uint32_t> order;
    for (const WindowInfo& window : windows)
        if (window.onScreen && window.opacity > 0.05)
            order.append(window.id);
    return order;
}

QHash<uint32_t, int> WindowOrder::ranks()
{
    return ranks(frontToBack());
}

QHash<uint32_t, int> WindowOrder::ranks(const QList<uint32_t>& order)
{
    QHash<uint32_t, int> result;
    // value() looks up the id before insert() writes, so a repeat writes its earlier rank back:
    // [7, 9, 7] gives 7 rank 0 and 9 rank 1.
    for (int i = 0; i < order.size(); ++i)
        result.insert(order[i], result.value(order[i], i));
    return result;
}

} // namespace tavrin
