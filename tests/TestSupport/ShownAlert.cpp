/*
 * Opens an alert through a WindowPrompter, pictures and measures it, then closes it. show() finds
 * the box through showing(), which keeps asking showingNow() while events turn. Without a box, or
 * when it is not exposed in time, the result stays empty.
 */
#include "TestSupport/ShownAlert.h"

#include "TestSupport/Artefacts.h"
#include "TestSupport/Waiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace tavrin::test {

ShownAlert ShownAlert::show(const Prompter::Alert& alert, const QString& name)
{
    WindowPrompter prompter;
    bool answered = false;
    prompter.alert(nullptr, alert, [&](int) { answered = true; });
    QMessageBox* box = showing();
    ShownAlert shown;
    if (!box || !QTest::qWaitForWindowExposed(box, 20000))
        return shown;
    QTest::qWait(200); // drawn
    shown.grab = box->grab().toImage();
    shown.frame = box->frameGeometry();
    QAbstractButton* button = box->defaultButton();
    // Without a default button the first one is measured; with no buttons value(0) is null and the
    // rectangle stays empty.
    if (!button)
        button = box->buttons().value(0);
    if (button)
        shown.button = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    keepGrab(shown.grab, name);
    box->done(0);
    // The callback writes to a local by reference, so the answer is awaited before returning.
    waitTurningEvents([&] { return answered; });
    return shown;
}

QMessageBox* ShownAlert::showing()
{
    QMessageBox* box = nullptr;
    waitTurningEvents([&] { return (box = showingNow()) != nullptr; });
    return box;
}

QMessageBox* ShownAlert::showingNow()
{
    QMessageBox* box = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QMessageBox*>(window); shown && shown->isVisible())
            box = shown;
    return box;
}

} // namespace tavrin::test
