#include "Shell/Prompter.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

// A panel for bundles (folders) that allows several lets two of them be picked at once, and answers both.
TEST(WindowPrompter, AFolderPanelTakesSeveralBundlesAtOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : { "a.tavrin", "b.tavrin", "c.tavrin" })
        ASSERT_TRUE(QDir(folder.path()).mkdir(QString::fromLatin1(name)));
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, 20000));

    std::optional<std::optional<QStringList>> answer;
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Open");
    panel.folder = folder.path();
    panel.filters = { QStringLiteral("Tavrin projects (*.tavrin)") };
    panel.chooseFolders = true;
    panel.multiple = true;
    WindowPrompter().chooseFiles(&parent, panel, [&](std::optional<QStringList> chosen) { answer = chosen; });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitTurningEvents([&] {
        dialog = parent.findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto* files = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_TRUE(files);
    const QModelIndex root = files->index(folder.path());
    ASSERT_TRUE(waitTurningEvents([&] { return files->rowCount(root) == 3; }));
    // As a click with Ctrl held selects: whole rows.
    for (const char* name : { "a.tavrin", "b.tavrin" })
        list->selectionModel()->select(files->index(QDir(folder.path()).filePath(QString::fromLatin1(name))),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    QStringList chosen = **answer;
    chosen.sort();
    EXPECT_EQ(chosen,
        (QStringList { QDir(folder.path()).filePath(QStringLiteral("a.tavrin")),
            QDir(folder.path()).filePath(QStringLiteral("b.tavrin")) }));
}
