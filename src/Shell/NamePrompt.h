#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tavrin {

// Asks for a new name: the message as the dialog's title, one line holding the current name (280 × 24 points),
// "Rename" and "Cancel"; through the Prompter, window-modal on the window given, application-modal without one.
// The completion gets the text without white space around it, only after Rename, when it is not empty and
// differs from the current name (exactly); otherwise nothing happens. Main thread.
namespace NamePrompt {

void ask(const QString& title, const QString& current, QWidget* window, std::function<void(const QString&)> completion);

} // namespace NamePrompt

} // namespace tavrin
