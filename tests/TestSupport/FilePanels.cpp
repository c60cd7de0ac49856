/*
 * Drives Qt's file dialogs with key presses and mouse clicks and checks what they show. A test can
 * wait for the panel with shownFilePanel(), then fill its name field with saveUnder() or
 * typeName(), or click a listed file with pickListed(). typedNames() supplies names with their
 * expected outcomes, and expectReplaceAskedInWords() checks the question about an existing file. A
 * failed ASSERT leaves only the helper it stands in, so a caller goes on unless it checks for
 * fatal failures.
 */
#include "TestSupport/FilePanels.h"

#include "App/TerminationSignals.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/Waiting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace tavrin::test {

QFileDialog* shownFilePanel()
{
    QFileDialog* shown = nullptr;
    // Events must be handled between the looks, or a dialog still to be opened would not come up;
    // when the wait runs out, shown is still null.
    waitTurningEvents([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
                shown = dialog;
        return shown != nullptr;
    });
    return shown;
}

QLineEdit* nameField(QFileDialog* panel)
{
    return panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void saveUnder(QFileDialog* panel, const QString& name)
{
    QLineEdit* field = nameField(panel);
    ASSERT_TRUE(field);
    field->setFocus();
    field->setText(name);
    QTest::keyClick(field, Qt::Key_Return);
}

QAbstractItemView* shownFileView(QFileDialog* panel)
{
    QAbstractItemView* shown = nullptr;
    // Qt's dialog holds both views under these object names and shows one at a time, so visibility
    // decides.
    for (QAbstractItemView* view :
        panel->findChildren<QAbstractItemView*>(QRegularExpression(QStringLiteral("^(listView|treeView)$"))))
        if (view->isVisible())
            shown = view;
    return shown;
}

void pickListed(QFileDialog* panel, const QString& path)
{
    QAbstractItemView* list = shownFileView(panel);
    ASSERT_TRUE(list);
    auto* files = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_TRUE(files);
    QModelIndex item;
    ASSERT_TRUE(waitTurningEvents([&] {
        // The model lists folders in the background, and an item has a rectangle only once the
        // view has laid it out, so both are waited for. The index from the last look serves the
        // click below.
        item = files->index(path);
        return item.isValid() && !list->visualRect(item).isEmpty();
    }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
}

std::vector<TypedName> typedNames(const QString& suffix, const QString& folderName)
{
    QString longest = QStringLiteral("Quarterly review ");
    // Only ASCII, so characters and bytes count alike: 17 + 27 × 9 = 260, cut to 252. With ".png"
    // the file name would take 256 bytes, one over the limit, and the corrected name keeps 251
    // characters to reach exactly 255.
    while (longest.toUtf8().size() < 252)
        longest += QStringLiteral("and more ");
    longest.truncate(252);
    // The slash in the closing tag splits the name, so the reason takes the text before it for a
    // folder. The markup and the %1 would show up a name that is rendered or substituted instead
    // of being kept as typed.
    const QString slashed = QStringLiteral("Say \"hi\" & <b>bye</b> %1");
    const QString lines = QStringLiteral("L\n").repeated(100) + QStringLiteral("end");
    // The same text as lines with a space for each break, which is how the reason is expected to
    // show it.
    const QString line = QStringLiteral("L ").repeated(100) + QStringLiteral("end");
    // The suffix is expected once in written: with ".png", "Holiday" becomes "Holiday.png", while
    // "Call 10:30.png" is typed with it and stays as it is.
    return {
        { "no suffix", QStringLiteral("Holiday"), {}, {}, QStringLiteral("Holiday") + suffix },
        { "a slash that names no folder", slashed,
            QStringLiteral("There is no folder \u201cSay \"hi\" & <b>bye<\u201d in \u201c%1\u201d. A name can\u2019t "
                           "contain \u201c/\u201d: it separates folders.")
                .arg(folderName),
            QStringLiteral("Say \"hi\" & <b>bye<-b> %1"), QStringLiteral("Say \"hi\" & <b>bye<-b> %1") + suffix },
        { "252 bytes before the suffix", longest,
            QStringLiteral("The name is too long: a file\u2019s name can take at most 255 bytes, and this one would "
                           "take %1.")
                .arg(252 + suffix.toUtf8().size()),
            longest.left(255 - suffix.size()), longest.left(255 - suffix.size()) + suffix },
        { "a hundred line breaks and a slash", lines + QStringLiteral("/x"),
            QStringLiteral(
                "There is no folder \u201c%1\u201d in \u201c%2\u201d. A name can\u2019t contain \u201c/\u201d: it "
                "separates folders.")
                .arg(line, folderName),
            lines + QStringLiteral("-x"), lines + QStringLiteral("-x") + suffix },
        { "a colon", QStringLiteral("Call 10:30") + suffix, {}, {}, QStringLiteral("Call 10:30") + suffix },
        { "quotes", QStringLiteral("Say \"hi\" & more") + suffix, {}, {},
            QStringLiteral("Say \"hi\" & more") + suffix },
        { "percent signs", QStringLiteral("Take %1 %2") + suffix, {}, {}, QStringLiteral("Take %1 %2") + suffix },
    };
}

QString shownReason(QFileDialog* panel)
{
    auto* reason = panel->findChild<QLabel*>(QStringLiteral("panelReason"));
    // A hidden label may still hold an earlier text, so it counts as no reason.
    return reason && reason->isVisible() ? shownText(reason) : QString();
}

namespace {

// Every character of the field chosen and text put over it as a person does: typed, or pasted where it holds line
// breaks, which no key types into a line.
void typeOver(QLineEdit* field, const QString& text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.contains(QLatin1Char('\n'))) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(field, text);
    }
}

} // namespace

void typeName(QFileDialog* panel, const TypedName& name, const QString& grabName)
{
    QLineEdit* field = nameField(panel);
    ASSERT_TRUE(field);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, 20000));
    // Measured before the name is typed, since showing a reason may resize the panel and it must
    // return to this size.
    const QSize before = panel->size();
    field->setFocus();
    typeOver(field, name.typed);
    ASSERT_EQ(field->text(), name.typed);
    QTest::keyClick(field, Qt::Key_Return);
    // The first Return has taken a name without a reason, so the panel may be closing and is not
    // touched again.
    if (name.reason.isEmpty())
        return;
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel->isVisible()) << "the panel stays open";
    EXPECT_EQ(field->text(), name.typed) << "with the name as typed";
    EXPECT_EQ(shownReason(panel), name.reason);
    EXPECT_TRUE(panel->screen()->availableGeometry().contains(panel->frameGeometry())) << panel->height();
    keepGrab(panel->grab().toImage(), grabName);

    // Corrected, as a person does: every character chosen and typed over; the reason goes with the name it was for,
    // and the panel comes back to the size it had before.
    typeOver(field, name.corrected);
    ASSERT_EQ(field->text(), name.corrected);
    EXPECT_EQ(shownReason(panel), QString());
    EXPECT_TRUE(waitTurningEvents([&] { return panel->size() == before; }))
        << panel->height() << " after the reason, " << before.height() << " before it";
    QTest::keyClick(field, Qt::Key_Return);
}

void expectReplaceAskedInWords(const QString& fileName, const QString& grabName)
{
    // Guarded, because the box may be deleted when it closes; the last wait counts a null pointer
    // as closed.
    QPointer<QMessageBox> box = ShownAlert::showing();
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 20000));
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(shownText(label),
        QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?").arg(fileName));
    EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry())) << box->height();
    keepGrab(box->grab().toImage(), grabName);
    bool terminated = false;
    {
        // The handler must be in place before the signal is raised, since by default SIGTERM ends
        // the process. terminated is declared outside the block, so it outlives the handler that
        // writes to it.
        const TerminationSignals termination([&](int) { terminated = true; });
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(waitTurningEvents([&] { return terminated; })) << "SIGTERM reaches the main loop";
    }
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(waitTurningEvents([&] { return !box || !box->isVisible(); }));
}

} // namespace tavrin::test
