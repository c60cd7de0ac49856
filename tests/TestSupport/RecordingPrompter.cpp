/*
 * Answers alerts, file panels and text prompts from preset values without showing anything. Each
 * request is recorded before its callback runs, and the callback runs before the call returns, so
 * the caller is answered synchronously.
 */
#include "TestSupport/RecordingPrompter.h"

namespace tavrin::test {

void RecordingPrompter::alert(QWidget*, const Alert& alert, std::function<void(int)> answer)
{
    alerts.push_back(alert);
    // takeFirst uses the answer up, so the next alert gets the following one.
    answer(answers.empty() ? 0 : answers.takeFirst());
}

QStringList RecordingPrompter::alertTexts() const
{
    QStringList texts;
    for (const Alert& alert : alerts)
        texts << alert.text;
    return texts;
}

void RecordingPrompter::chooseFiles(
    QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer)
{
    panels.push_back(panel);
    answer(files);
}

void RecordingPrompter::askText(QWidget*, const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer)
{
    prompts.push_back(prompt);
    answer(text);
}

} // namespace tavrin::test
