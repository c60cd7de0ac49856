#include "Shell/NamePrompt.h"

#include "Shell/Prompter.h"

namespace tavrin::NamePrompt {

void ask(const QString& title, const QString& current, QWidget* window, std::function<void(const QString&)> completion)
{
    Prompter::TextPrompt prompt;
    prompt.title = title;
    prompt.label = title;
    prompt.initial = current;
    prompt.accept = QStringLiteral("Rename");
    Prompter::current().askText(window, prompt, [current, completion](const std::optional<QString>& answer) {
        if (!answer)
            return;
        const QString name = answer->trimmed();
        if (!name.isEmpty() && name != current)
            completion(name);
    });
}

} // namespace tavrin::NamePrompt
