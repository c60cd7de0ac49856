/*
 * Maps a SelectionAction to the wording and tint the pickers show. Each function tests only for
 * record, so a further action would silently get the screenshot form until it has a branch of its
 * own.
 */
#include "Overlays/SelectionAction.h"

namespace tavrin::SelectionTexts {

QString startTitle(SelectionAction action)
{
    return action == SelectionAction::record ? QStringLiteral("Start Recording") : QStringLiteral("Take Screenshot");
}

QColor startTint(SelectionAction action)
{
    return action == SelectionAction::record ? QColor::fromRgbF(0.93f, 0.2f, 0.2f) : QColor::fromRgbF(0.12f, 0.47f, 1.0f);
}

QString windowHint(SelectionAction action)
{
    // Only the verb depends on the action; the rest of the sentence is shared.
    return QStringLiteral("Click a window to ")
        + (action == SelectionAction::record ? QStringLiteral("record") : QStringLiteral("capture"))
        + QStringLiteral(" it   \u00b7   esc to cancel");
}

QString areaHint(SelectionAction action)
{
    return action == SelectionAction::record ? QStringLiteral("Drag to select an area   \u00b7   esc to cancel")
                                             : QStringLiteral("Drag over what to capture   \u00b7   esc to cancel");
}

} // namespace tavrin::SelectionTexts
