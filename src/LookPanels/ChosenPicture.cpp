/*
 * Lets a chosen picture through silently or refuses it with an alert; one refusal text serves both
 * the log and the alert.
 */
#include "LookPanels/ChosenPicture.h"

#include "Render/ImageImport.h"
#include "Shell/Prompter.h"
#include "Support/Log.h"

namespace tavrin::ChosenPicture {

bool accept(QWidget* parent, const QString& path, const QString& title, std::function<void()> answered)
{
    QString refusal;
    if (ImageImport::fromChosenFile(path, &refusal))
        return true;
    qCInfo(log::editor).noquote() << "a chosen picture was refused:" << refusal;
    Prompter::Alert alert;
    alert.title = title;
    alert.text = refusal;
    alert.severity = Prompter::Severity::warning;
    // Whichever button closes the alert, answered runs; it may be empty, as its default is.
    Prompter::current().alert(parent, alert, [answered = std::move(answered)](int) {
        if (answered)
            answered();
    });
    return false;
}

} // namespace tavrin::ChosenPicture
