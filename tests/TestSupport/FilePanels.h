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

// A name typed into a save panel and what the panel makes of it: the file written, or first the reason it gives
// while it stays open with the name as typed, and then the file of the name the person corrects it to.
struct TypedName {
    const char* label;
    QString typed;
    QString reason; // empty: the name is taken as it is
    QString corrected; // typed after the reason; empty when there is none
    QString written; // the name of the file written in the panel's folder
};

// The names every save door takes or refuses, for files with suffix (".png", ".tavrin") in a panel opened in the
// folder named folderName: a name without its suffix, a "/" that names no folder (also after a hundred line breaks,
// which the reason shows on one line), 252 bytes before the suffix, ":", quotes and "%1".
std::vector<TypedName> typedNames(const QString& suffix, const QString& folderName);

// The reason a save panel shows for the name in its field; empty when none shows.
QString shownReason(QFileDialog* panel);

// The name typed into the panel and Return, as a person types it (pasted where it holds line breaks); a name the
// panel refuses leaves it open with the name as typed and the reason shown, the panel within its screen (grabbed as
// grabName), and the corrected name, typed over it, takes the reason away and the panel back to its size, and
// Return takes it. The caller waits for what is written.
void typeName(QFileDialog* panel, const TypedName& name, const QString& grabName);

// The question whether to replace fileName, showing over a panel: it reads its sentence with the name as it stands
// and fits its screen (its grab kept as grabName); a SIGTERM reaches the main loop while it shows, and Escape
// closes it.
void expectReplaceAskedInWords(const QString& fileName, const QString& grabName);

} // namespace tavrin::test
