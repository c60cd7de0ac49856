/*
 * Asks for a name in a text prompt and hands the trimmed answer to a check. askFrom() calls itself
 * from the answer callback when the check refuses, which makes the loop of repeated prompts. ask()
 * is the same path with a check that runs the completion and refuses nothing.
 */
#include "Shell/NamePrompt.h"

#include "Shell/Prompter.h"

#include <QPointer>
#include <QWidget>

namespace tavrin::NamePrompt {

namespace {

// The prompt showing typed, with reason (when there is one) in place of the title above the field.
void askFrom(const QString& title, const QString& current, const QString& typed, const QString& reason, QWidget* window,
    std::function<std::optional<QString>(const QString&)> check)
{
    Prompter::TextPrompt prompt;
    prompt.title = title;
    prompt.label = reason.isEmpty() ? title : reason;
    prompt.initial = typed;
    prompt.accept = QStringLiteral("Rename");
    QPointer<QWidget> guarded(window);
    Prompter::current().askText(window, prompt,
        [title, current, guarded, hadWindow = window != nullptr, check](const std::optional<QString>& answer) {
            if (!answer)
                return;
            const QString name = answer->trimmed();
            // Compared after trimming, so " Demo " typed over "Demo" counts as unchanged.
            if (name.isEmpty() || name == current)
                return;
            // A null guarded means that the window was destroyed meanwhile or that none was given;
            // hadWindow tells the two apart, and only a destroyed window stops the asking.
            if (const std::optional<QString> refused = check(name); refused && (guarded || !hadWindow))
                askFrom(title, current, *answer, *refused, guarded, check);
        });
}

} // namespace

void ask(const QString& title, const QString& current, QWidget* window, std::function<void(const QString&)> completion)
{
    askChecked(title, current, window, [completion](const QString& name) -> std::optional<QString> {
        completion(name);
        return std::nullopt;
    });
}

void askChecked(const QString& title, const QString& current, QWidget* window,
    std::function<std::optional<QString>(const QString&)> check)
{
    askFrom(title, current, current, QString(), window, std::move(check));
}

} // namespace tavrin::NamePrompt
