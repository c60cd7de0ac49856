#pragma once

#include "Shell/Prompter.h"

#include <QImage>
#include <QRect>
#include <QString>

class QMessageBox;

namespace tavrin::test {

// An alert as the program's own window prompter shows it, on screen: its grab (also kept as an artefact under
// name), and its frame and its default button's, in screen coordinates. The alert is closed again. Empty when no
// alert window showed within 20 s.
struct ShownAlert {
    QImage grab;
    QRect frame;
    QRect button;

    static ShownAlert show(const Prompter::Alert& alert, const QString& name);

    // The alert on screen, once one shows (a window of its own or over another); null after 20 s.
    static QMessageBox* showing();
    // The alert on screen now; null while none shows.
    static QMessageBox* showingNow();
};

} // namespace tavrin::test
