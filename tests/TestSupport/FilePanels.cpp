#include "TestSupport/FilePanels.h"

#include "App/TerminationSignals.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/Waiting.h"

#include <QAbstractItemView>
#include <QApplication>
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
        item = files->index(path);
        return item.isValid() && !list->visualRect(item).isEmpty();
    }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
}

void expectReplaceAskedInWords(const QString& fileName, const QString& grabName)
{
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
        const TerminationSignals termination([&](int) { terminated = true; });
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(waitTurningEvents([&] { return terminated; })) << "SIGTERM reaches the main loop";
    }
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(waitTurningEvents([&] { return !box || !box->isVisible(); }));
}

} // namespace tavrin::test
