#pragma once

#include "Shell/Prompter.h"

#include <QString>

#include <vector>

class QAbstractItemView;
class QFileDialog;
class QLineEdit;

namespace tavrin::test {

// Qt's file panels as the window prompter shows them, driven as a person does.

// The window prompter's own file panels, with the alerts recorded and answered with the button given. Installed
// while it lives.
class PanelPrompter : public WindowPrompter {
public:
    PanelPrompter() { Prompter::install(this); }
    ~PanelPrompter() override { Prompter::install(nullptr); }
    void alert(QWidget*, const Alert& alert, std::function<void(int)> answer) override
    {
        alerts.push_back(alert);
        answer(button);
    }
    std::vector<Alert> alerts;
    int button = 0; // the answer to every alert
};

// The file panel on screen, once one shows as a window of its own; null after 20 s.
QFileDialog* shownFilePanel();

// The panel's name field; null when it has none.
QLineEdit* nameField(QFileDialog* panel);

// The name put in the panel's field, then Return.
void saveUnder(QFileDialog* panel, const QString& name);

// The view the panel shows its files in (a list or the details); null when neither shows.
QAbstractItemView* shownFileView(QFileDialog* panel);

// A click on path in the panel's view of files, once it is listed there.
void pickListed(QFileDialog* panel, const QString& path);

// The question whether to replace fileName, showing over a panel: it reads its sentence with the name as it stands
// and fits its screen (its grab kept as grabName); a SIGTERM reaches the main loop while it shows, and Escape
// closes it.
void expectReplaceAskedInWords(const QString& fileName, const QString& grabName);

} // namespace tavrin::test
