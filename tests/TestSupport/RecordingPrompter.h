#pragma once

#include "Shell/Prompter.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavrin::test {

// Answers every file panel with the paths given (none: cancelled) and each alert with the next of `answers` (the
// first button once none is left), and records the panels and alerts asked for. Installed while it lives.
class RecordingPrompter : public Prompter {
public:
    RecordingPrompter() { Prompter::install(this); }
    ~RecordingPrompter() override { Prompter::install(nullptr); }

    void alert(QWidget*, const Alert& alert, std::function<void(int)> answer) override;
    void chooseFiles(QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override;
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override;

    std::optional<QStringList> files;
    std::vector<FilePanel> panels;
    std::vector<Alert> alerts;
    QList<int> answers;
    // The texts of the alerts asked, in order.
    QStringList alertTexts() const;
    // The text prompts asked, each answered with `text` (none: cancelled).
    std::optional<QString> text;
    std::vector<TextPrompt> prompts;
};

} // namespace tavrin::test
