/*
 * Holds the one stored request and announces it when it changes.
 */
#include "Editor/EditorAutomation.h"

namespace tavrin {

EditorAutomation& EditorAutomation::shared()
{
    static EditorAutomation* automation = new EditorAutomation;
    return *automation;
}

bool EditorAutomation::shouldNotifyObservers(const std::optional<Request>& stored, const std::optional<Request>& next)
{
    if (!stored && !next)
        return false;
    if (!stored || !next)
        return true;
    return !(*stored == *next);
}

void EditorAutomation::setRequest(std::optional<Request> request)
{
    // Compared before the old request is overwritten; the signal follows the store, so listeners
    // calling request() read the new one.
    const bool notify = shouldNotifyObservers(m_request, request);
    m_request = std::move(request);
    if (notify)
        emit requestChanged();
}

} // namespace tavrin
