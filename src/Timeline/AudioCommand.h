#pragma once

namespace tavrin {

// What the timeline asks the editor to do about audio: start a narration take at the playhead, or let the user
// choose audio files to add there.
enum class AudioCommand { recordNarration, importFile };

} // namespace tavrin
