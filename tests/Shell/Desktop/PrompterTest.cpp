#include "Shell/Prompter.h"
#include "Shell/PanelFolders.h"
#include "TestSupport/Waiting.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The dialog the window prompter shows over parent (shown first) for the panel; null when none shows.
QFileDialog* shownDialog(QWidget& parent, const Prompter::FilePanel& panel,
    std::function<void(std::optional<QStringList>)> answer)
{
    parent.resize(400, 300);
    parent.show();
    if (!QTest::qWaitForWindowExposed(&parent, 20000))
        return nullptr;
    WindowPrompter().chooseFiles(&parent, panel, std::move(answer));
    QFileDialog* dialog = nullptr;
    waitTurningEvents([&] {
        dialog = parent.findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    });
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace


// A panel for bundles (folders) that allows several lets two of them be picked at once, and answers both.
TEST(WindowPrompter, AFolderPanelTakesSeveralBundlesAtOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : { "a.tavrin", "b.tavrin", "c.tavrin" })
        ASSERT_TRUE(QDir(folder.path()).mkdir(QString::fromLatin1(name)));
    QWidget parent;

    std::optional<std::optional<QStringList>> answer;
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Open");
    panel.folder = folder.path();
    panel.filters = { QStringLiteral("Tavrin projects (*.tavrin)") };
    panel.chooseFolders = true;
    panel.multiple = true;
    QFileDialog* dialog = shownDialog(parent, panel, [&](std::optional<QStringList> chosen) { answer = chosen; });
    ASSERT_TRUE(dialog);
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

// A panel given no folder opens in the Downloads folder as the desktop names it, not in the working directory.
// The folders of the kinds of files are the desktop's where they exist, else the home folder.
TEST(WindowPrompter, APanelWithoutAFolderOpensInTheDownloadsFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    const std::optional<QByteArray> savedConfig
        = qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? std::optional(qgetenv("XDG_CONFIG_HOME")) : std::nullopt;
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        savedConfig ? qputenv("XDG_CONFIG_HOME", *savedConfig) : qunsetenv("XDG_CONFIG_HOME");
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const QDir folder(home.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".config")));
    QFile userDirs(folder.filePath(QStringLiteral(".config/user-dirs.dirs")));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\nXDG_PICTURES_DIR=\"$HOME/Images\"\n"
                   "XDG_VIDEOS_DIR=\"$HOME/Vidéos\"\n");
    userDirs.close();
    ASSERT_TRUE(folder.mkdir(QStringLiteral("Téléchargements")));
    ASSERT_TRUE(folder.mkdir(QStringLiteral("Images")));
    const QString downloads = folder.filePath(QStringLiteral("Téléchargements"));
    EXPECT_EQ(PanelFolders::downloads(), downloads);
    EXPECT_EQ(PanelFolders::pictures(), folder.filePath(QStringLiteral("Images")));
    EXPECT_EQ(PanelFolders::videos(), QDir::homePath()) << "no Vidéos folder";

    QWidget parent;
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Choose");
    QFileDialog* dialog = shownDialog(parent, panel, [](std::optional<QStringList>) {});
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->directory().absolutePath(), downloads);
    dialog->reject();
}

// A save panel in a folder that does not exist (the Downloads folder of a fresh home) opens in the Downloads
// folder as it is, else the home, with the name it suggests; never in the working directory, where the file would
// land with one press of Return.
TEST(WindowPrompter, ASavePanelInAMissingFolderOpensInAnExistingOneWithItsName)
{
    QTemporaryDir folder;
    QWidget parent;
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Export");
    panel.folder = QDir(folder.path()).filePath(QStringLiteral("Downloads/Clip.mp4"));
    panel.save = true;
    QFileDialog* dialog = shownDialog(parent, panel, [](std::optional<QStringList>) {});
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(PanelFolders::downloads()).absolutePath());
    EXPECT_NE(dialog->directory().absolutePath(), QDir::currentPath());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Clip.mp4"));
    dialog->reject();
}

// In a save panel the chosen type sets the suffix: a name typed without one gets the type's, and choosing another
// type changes the suffix of the name in the field.
TEST(WindowPrompter, ASavePanelsTypeSetsTheSuffix)
{
    QTemporaryDir folder;
    QWidget parent;

    std::optional<std::optional<QStringList>> answer;
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Export");
    panel.folder = QDir(folder.path()).filePath(QStringLiteral("Shot.png"));
    panel.filters = { QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)") };
    panel.save = true;
    QFileDialog* dialog = shownDialog(parent, panel, [&](std::optional<QStringList> chosen) { answer = chosen; });
    ASSERT_TRUE(dialog);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
    EXPECT_EQ(name->text(), QStringLiteral("Shot.png"));

    // As the user picks the second type in the dialog's list of types.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    types->setCurrentIndex(1);
    emit types->activated(1);
    emit types->textActivated(types->itemText(1));
    ASSERT_EQ(dialog->selectedNameFilter(), panel.filters[1]);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("jpg"));
    EXPECT_EQ(name->text(), QStringLiteral("Shot.jpg"));

    // A name typed without a suffix gets the chosen type's.
    name->setText(QStringLiteral("Holiday"));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, QStringList { QDir(folder.path()).filePath(QStringLiteral("Holiday.jpg")) });
}
