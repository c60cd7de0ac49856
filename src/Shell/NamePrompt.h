#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tavrin {

// Asks for a new name: the message as the dialog's title, one line holding the current name (280 × 24 points),
// "Rename" and "Cancel"; through the Prompter, over the window given (else the one in front).
// The completion gets the text without white space around it, only after Rename, when it is not empty and
// differs from the current name (exactly); otherwise nothing happens. Main thread.
namespace NamePrompt {

void ask(const QString& title, const QString& current, QWidget* window, std::function<void(const QString&)> completion);

// As ask, for a name that may be refused: check takes the name and answers why it cannot be used (a sentence), or
// nothing once it was taken. A refused name is asked for again at once, the prompt holding it as typed and the
// reason above it, until a name is taken or the prompt is cancelled.
void askChecked(const QString& title, const QString& current, QWidget* window,
    std::function<std::optional<QString>(const QString&)> check);

} // namespace NamePrompt

} // namespace tavrin
