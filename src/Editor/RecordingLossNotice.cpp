/*
 * Wraps the text SoundLoss::describe() makes of interrupted sound in an error notice; both public
 * functions share one helper and differ only in what they have described.
 */
#include "Editor/RecordingLossNotice.h"

#include "Project/SoundLoss.h"

namespace tavrin::RecordingLossNotice {

namespace {

std::optional<EditorNotice> notice(const std::optional<SoundLoss::Text>& text)
{
    // No text means nothing to tell, so no notice.
    if (!text)
        return std::nullopt;
    EditorNotice notice;
    notice.style = EditorNotice::Style::error;
    notice.lifetime = kLifetime;
    notice.title = text->title;
    notice.detail = text->detail;
    return notice;
}

} // namespace

std::optional<EditorNotice> microphone(const std::vector<SoundGap>& gaps)
{
    return notice(SoundLoss::describe(gaps, {}));
}

std::optional<EditorNotice> forRecording(const RecordingProject& project)
{
    return notice(SoundLoss::describe(project));
}

} // namespace tavrin::RecordingLossNotice
