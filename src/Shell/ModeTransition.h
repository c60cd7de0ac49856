#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace tavrin {

// One window taking another's place when the user switches between recordings and screenshots.
namespace ModeTransition {

inline constexpr std::chrono::milliseconds kFade{200};

// Puts to on from's geometry, raises and activates it, and fades its opacity from 0 to 1 over kFade (eased in
// and out) starting on the next turn of the event loop; from stays as it is beneath, so the change reads as a
// cross-fade. Then finish(from) runs. When from is hidden or minimised, or no compositing manager runs (the
// opacity would do nothing), to shows at once and finish runs at once. Main thread.
void swap(QWidget* from, QWidget* to, std::function<void(QWidget* from)> finish);

} // namespace ModeTransition

} // namespace tavrin
