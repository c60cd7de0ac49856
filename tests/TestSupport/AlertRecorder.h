#pragma once

#include "Shell/Prompter.h"

#include <QStringList>

namespace tavrin::test {

// Records the alerts asked for and answers them at once (the first button); panels and text prompts are
// cancelled. Installed while it lives.
class AlertRecorder : public Prompter {
public:
    AlertRecorder() { Prompter::install(this); }
    ~AlertRecorder() override { Prompter::install(nullptr); }
    QStringList texts;
    QList<Alert> alerts; // whole, in the order asked
    void alert(QWidget*, const Alert& alert, std::function<void(int)> answer) override
    {
        texts << alert.text;
        alerts << alert;
        answer(0);
    }
    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        answer(std::nullopt);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
};

} // namespace tavrin::test
