#include "Shell/Prompter.h"
#include "Shell/PanelFolders.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/FilePanels.h"
#include "TestSupport/HostileNames.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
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

// A name is read whole wherever it is typed: Qt would read one holding '"' as a list of quoted names and answer
// "hi" for 'Say "hi" & more'. A save panel without types, one with types (which adds the type's suffix) and an
// Open panel answer the name as typed; over an existing file the panel asks through the prompter whether to replace
// it, in words that name it, stays open on Cancel and answers the file on Replace.
TEST(WindowPrompter, ANameTypedIsReadWholeInEveryPanel)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    PanelPrompter prompter;
    QWidget parent;
    struct Case {
        const char* label;
        QString name;
    };
    const QString longStem = QStringLiteral("Say \"") + QString(245, QLatin1Char('x')) + QLatin1Char('"');
    const Case cases[] = {
        { "quoted word", QStringLiteral("Say \"hi\" & more") },
        { "markup, quotes and an accent", QStringLiteral("A&B <b>x \"q\" \u00e9") },
        { "quoted whole", QStringLiteral("\"quoted\"") },
        { "one quote", QStringLiteral("a\"b") },
        { "percent signs", QStringLiteral("100% %1 done") },
        { "a line break", QStringLiteral("two\nlines") },
        { "255 bytes with the suffix", longStem },
    };
    ASSERT_EQ((longStem + QStringLiteral(".png")).toUtf8().size(), 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = dir.filePath(c.name + QStringLiteral(".png"));
        QFile::remove(file);

        Prompter::FilePanel save;
        save.title = QStringLiteral("Export");
        save.folder = dir.filePath(QStringLiteral("Proposed.png"));
        save.save = true;
        std::optional<std::optional<QStringList>> answer;
        QFileDialog* dialog = shownDialog(parent, save, [&](std::optional<QStringList> chosen) { answer = chosen; });
        ASSERT_TRUE(dialog);
        saveUnder(dialog, c.name + QStringLiteral(".png"));
        ASSERT_TRUE(waitTurningEvents([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, QStringList { file });

        // With types: the type's suffix is added to the name typed.
        Prompter::FilePanel typed = save;
        typed.filters = { QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)") };
        std::optional<std::optional<Prompter::SaveChoice>> choice;
        WindowPrompter().saveFile(&parent, typed, [&](std::optional<Prompter::SaveChoice> chosen) { choice = chosen; });
        QFileDialog* typedDialog = nullptr;
        ASSERT_TRUE(waitTurningEvents([&] {
            for (QFileDialog* shown : parent.findChildren<QFileDialog*>())
                if (shown->isVisible() && shown != dialog)
                    typedDialog = shown;
            return typedDialog != nullptr;
        }));
        saveUnder(typedDialog, c.name);
        ASSERT_TRUE(waitTurningEvents([&] { return choice.has_value(); }));
        EXPECT_EQ(*choice, (Prompter::SaveChoice { file, 0 }));

        // Over the file once it exists: asked about by its name; Cancel keeps the panel, whose next key is taken.
        writeFile(file, "kept");
        prompter.alerts.clear();
        prompter.button = 1;
        answer.reset();
        dialog = shownDialog(parent, save, [&](std::optional<QStringList> chosen) { answer = chosen; });
        ASSERT_TRUE(dialog);
        saveUnder(dialog, c.name + QStringLiteral(".png"));
        ASSERT_EQ(prompter.alerts.size(), 1u);
        // The name on one line, a line break as a space.
        EXPECT_EQ(prompter.alerts[0].text,
            QStringLiteral("\u201c%1\u201d already exists. Do you want to replace it?")
                .arg(QString(c.name).replace(QLatin1Char('\n'), QLatin1Char(' ')) + ".png"));
        EXPECT_EQ(prompter.alerts[0].buttons, (QStringList { QStringLiteral("Replace"), QStringLiteral("Cancel") }));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(answer.has_value());
        prompter.button = 0;
        saveUnder(dialog, c.name + QStringLiteral(".png"));
        ASSERT_TRUE(waitTurningEvents([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, QStringList { file });
        EXPECT_EQ(prompter.alerts.size(), 2u);

        // Open: the existing file's name typed whole.
        Prompter::FilePanel open;
        open.title = QStringLiteral("Open");
        open.folder = dir.path();
        answer.reset();
        dialog = shownDialog(parent, open, [&](std::optional<QStringList> chosen) { answer = chosen; });
        ASSERT_TRUE(dialog);
        saveUnder(dialog, file);
        ASSERT_TRUE(waitTurningEvents([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, QStringList { file });
        EXPECT_EQ(readFile(file), QByteArray("kept"));
    }
}

// The questions Qt's panel asks itself (whether to delete a file, that a name typed was not found) show a file's
// name as it stands: nothing reads the named pipe a name points a picture at, no name sets a font, every question
// fits the screen, and the panel takes its next key.
TEST(WindowPrompter, QtsOwnQuestionsInAPanelShowNamesAsTheyStand)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const HostileNames hostile(folder.path());
    QWidget parent;
    // Each question Qt shows while its panel waits: what it said, read as a person reads it, and whether it fit.
    QStringList asked;
    int grabs = 0;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        asked << (label ? shownText(label) : QString());
        EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry())) << box->height();
        keepGrab(box->grab().toImage(), QStringLiteral("panel-question-%1.png").arg(++grabs));
        if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
        else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else if (QPushButton* answer = box->defaultButton())
            answer->click();
    });
    answerer.start(10);
    for (const HostileNames::Name& c : hostile.names()) {
        SCOPED_TRACE(c.label);
        const QString file = QDir(folder.path()).filePath(c.name + QStringLiteral(".txt"));
        writeFile(file, "a shopping list");
        Prompter::FilePanel open;
        open.title = QStringLiteral("Open");
        open.folder = folder.path();
        std::optional<std::optional<QStringList>> answer;
        QFileDialog* dialog = shownDialog(parent, open, [&](std::optional<QStringList> chosen) { answer = chosen; });
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, 20000));

        // A name that is not there, typed: the answer names it whole, quotes and all (Qt would read a name holding
        // '"' as a list of quoted names, and name the first of them).
        const QString gone = QStringLiteral("gone ") + c.name;
        asked.clear();
        saveUnder(dialog, gone);
        ASSERT_TRUE(waitTurningEvents([&] { return !asked.isEmpty(); }));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], gone + QStringLiteral("\nFile not found.\nPlease verify the correct file name was given."));
        EXPECT_TRUE(dialog->isVisible());

        // Delete pressed on the file in the list (as the panel shows it): Qt asks whether to delete it; No keeps it.
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, 20000));
        pickListed(dialog, file);
        QAbstractItemView* list = shownFileView(dialog);
        ASSERT_TRUE(list);
        asked.clear();
        list->setFocus();
        ASSERT_TRUE(waitTurningEvents([&] { return list->hasFocus(); }));
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Delete);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], QStringLiteral("Are you sure you want to delete '%1'?").arg(QFileInfo(file).fileName()));
        EXPECT_TRUE(QFileInfo::exists(file));

        // The panel still takes keys: Escape closes it unanswered.
        ASSERT_TRUE(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitTurningEvents([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::nullopt);
    }
    answerer.stop();
    EXPECT_FALSE(hostile.pipeOpened()) << "a picture was read from the named pipe";
}
