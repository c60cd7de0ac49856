#pragma once

#include "Editor/EditorNotices.h"

#include <QString>

#include <functional>

namespace tavrin {

// The keyed progress notice a long job of the editor shows over the preview (the clipboard copy, transcription).
namespace ProgressNotice {

// A fraction as a whole percentage, "13%": the whole number nearest to fraction × 100, halves away from zero;
// a fraction that is not a finite number reads as 0 %.
QString percent(double fraction);

// Updates the shown notice in place when it carries `key` (its identity and lifetime stay); otherwise shows a new
// info notice with that key, an hour's lifetime and `onCancel` as its Cancel button.
void show(EditorNotices& notices, const QString& key, const QString& title, const QString& detail,
    std::function<void()> onCancel);

// A result notice without key or Cancel, living 6 seconds (an error stays until its OK).
void result(EditorNotices& notices, EditorNotice::Style style, const QString& title, const QString& detail);

} // namespace ProgressNotice

} // namespace tavrin
