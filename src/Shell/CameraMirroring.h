#pragma once

namespace tavrin {

class LiveCameraBadge;
class Preferences;

// Mirrors the badge's picture as the recording's camera bubble and its export will, by the look of the next
// recording (render().camera.mirrored), now and whenever that changes. The preferences must outlive the badge.
void followMirroring(LiveCameraBadge& badge, const Preferences& preferences);

} // namespace tavrin
