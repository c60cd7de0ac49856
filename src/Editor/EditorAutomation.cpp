#include "Editor/EditorAutomation.h"

namespace tavrin {

EditorAutomation& EditorAutomation::shared()
{
    static EditorAutomation* automation = new EditorAutomation;
    return *automation;
}

void EditorAutomation::setRequest(std::optional<Request> request)
{
    if (request == m_request)
        return;
    m_request = std::move(request);
    emit requestChanged();
}

} // namespace tavrin
