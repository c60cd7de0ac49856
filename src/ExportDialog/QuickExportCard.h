#pragma once

#include <QSize>

namespace tavrin {

struct RecordingProject;

// Geometry of the quick-export card.
namespace QuickExportCard {
// 400 wide while the card introduces itself (its first showing), else 320; as high as the width over the project's
// output aspect, rounded, with the aspect never below 0.2 (so a very narrow capture gives a tall, bounded card).
QSize size(const RecordingProject& project, bool introducing);
} // namespace QuickExportCard

} // namespace tavrin
