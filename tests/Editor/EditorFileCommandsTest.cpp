#include "Editor/EditorDrops.h"
#include "EditorTestKit.h"

#include "Controls/DocumentTitle.h"
#include "Controls/Icons.h"
#include "DropDialogs/DropChoiceDialog.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorTitleBar.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "ExportDialog/ExportSheet.h"
#include "Platform/X11/Desktop.h"
#include "Project/ProjectDocument.h"
#include "Shell/NamePrompt.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Support/BackgroundWork.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/GLibBookmarks.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/LogRecorder.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/Waiting.h"

#include <QAction>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUndoStack>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Answers each question from the test's queues (none left: Cancel) and keeps what was asked.
class ScriptedPrompter : public Prompter {
public:
    void alert(QWidget* parent, const Alert& alert, std::function<void(int)> answer) override
    {
        alerts.push_back(alert);
        alertParents.push_back(parent);
        answer(take(buttons, -1));
    }
    void chooseFiles(QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override
    {
        panels.push_back(panel);
        answer(take(files, std::optional<QStringList>()));
    }
    void askText(QWidget* parent, const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer) override
    {
        prompts.push_back(prompt);
        promptParents.push_back(parent);
        answer(take(texts, std::optional<QString>()));
    }

    template <typename T> static T take(std::deque<T>& queue, T none)
    {
        if (queue.empty())
            return none;
        T next = queue.front();
        queue.pop_front();
        return next;
    }

    std::deque<int> buttons;
    std::deque<std::optional<QStringList>> files;
    std::deque<std::optional<QString>> texts;
    std::vector<Alert> alerts;
    std::vector<QWidget*> alertParents;
    std::vector<FilePanel> panels;
    std::vector<TextPrompt> prompts;
    std::vector<QWidget*> promptParents;
};

class EditorFileCommands : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        Icons::install();
        Prompter::install(&m_prompter);
        m_preferences = std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Tavrin.conf")));
        makeController({});
    }
    // The controller, its documents noting their projects in the desktop's list given.
    void makeController(std::optional<DesktopRecents> desktopList)
    {
        DocumentServices documents = documentServicesIn(m_folder);
        documents.desktopRecents = std::move(desktopList);
        EditorServices services(*m_preferences, documents);
        services.presentError = [this](const QString& message) { m_errors << message; };
        services.importVideos = [this](const QStringList& videos, const std::function<void()>& then) {
            m_imported << videos;
            if (then)
                then();
        };
        m_controller = std::make_unique<EditorWindowController>(std::move(services));
    }
    void TearDown() override
    {
        m_controller.reset();
        Prompter::install(nullptr);
    }

    EditorWindow* open(const QString& name)
    {
        RecordingProject project
            = indexedProject(m_folder.filePath(name + QStringLiteral(".tavrin")), { .frameCount = 60, .fps = 10 });
        project.render = RenderSettings::plain();
        project.saveManifest();
        ProjectDocument* document = m_controller->present(project);
        for (EditorWindow* window : m_controller->windows())
            if (window->document() == document) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
                EXPECT_TRUE(waitTurningEvents([&] { return !window->model()->isPreparing(); }, 30));
                return window;
            }
        return nullptr;
    }

    static QAction* menuItem(QToolButton* button, const QString& title)
    {
        for (QAction* action : button->menu()->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    QTemporaryDir m_folder;
    ScriptedPrompter m_prompter;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<EditorWindowController> m_controller;
    QStringList m_errors;
    QStringList m_imported;
};

} // namespace

// The name prompt renames only after Rename with a new, non-blank name, trimmed; a name the bundle cannot take is
// refused with the document's sentence and the name stays.
TEST_F(EditorFileCommands, RenameTakesOnlyANewNameAndRefusesABadOne)
{
    EditorWindow* window = open(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    ProjectDocument& document = *window->document();
    struct Case {
        const char* name;
        std::optional<QString> typed;
        QString title;
        QString refusal; // the reason the prompt asks again with; empty: it does not
    };
    const std::vector<Case> cases {
        { "the same name", QStringLiteral("Demo"), QStringLiteral("Demo"), {} },
        { "empty", QString(), QStringLiteral("Demo"), {} },
        { "only spaces", QStringLiteral("   "), QStringLiteral("Demo"), {} },
        { "cancelled", std::nullopt, QStringLiteral("Demo"), {} },
        { "spaces around", QStringLiteral("  Talk \n"), QStringLiteral("Talk"), {} },
        { "a slash", QStringLiteral("a/b"), QStringLiteral("Talk"),
            QStringLiteral("A project name can\u2019t contain \u201c/\u201d: it separates folders.") },
        { "dot dot", QStringLiteral(".."), QStringLiteral("Talk"),
            QStringLiteral("\u201c..\u201d can\u2019t be used as a project name.") },
        { "256 bytes", QString(256, QLatin1Char('n')), QStringLiteral("Talk"),
            QStringLiteral("The name is too long.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = document.title();
        m_errors.clear();
        const size_t asked = m_prompter.prompts.size();
        m_prompter.texts.push_back(c.typed);
        m_controller->renameActive();
        ASSERT_EQ(m_prompter.prompts.size(), asked + (c.refusal.isEmpty() ? 1 : 2));
        EXPECT_EQ(m_prompter.prompts[asked].title, QStringLiteral("Rename recording"));
        EXPECT_EQ(m_prompter.prompts[asked].label, QStringLiteral("Rename recording"));
        EXPECT_EQ(m_prompter.prompts[asked].initial, before);
        EXPECT_EQ(m_prompter.prompts[asked].accept, QStringLiteral("Rename"));
        if (!c.refusal.isEmpty()) {
            // Asked again (and cancelled here): the name as typed, the reason above it.
            EXPECT_EQ(m_prompter.prompts.back().title, QStringLiteral("Rename recording"));
            EXPECT_EQ(m_prompter.prompts.back().label, c.refusal);
            EXPECT_EQ(m_prompter.prompts.back().initial, c.typed);
        }
        EXPECT_EQ(m_prompter.promptParents.back(), window) << "the prompt is a sheet on the window";
        EXPECT_EQ(document.title(), c.title);
        EXPECT_TRUE(QDir(m_folder.filePath(c.title + QStringLiteral(".tavrin"))).exists());
        EXPECT_TRUE(m_errors.isEmpty()) << "a refused name is said in the prompt, not in an alert";
    }
    EXPECT_EQ(window->titleBar()->title()->name(), QStringLiteral("Talk"));
}

// A renamed project's entry in the desktop's recently used list names its new path: none is left at the old one.
TEST_F(EditorFileCommands, RenameMovesTheDesktopListEntry)
{
    const QString list = m_folder.filePath(QStringLiteral("recently-used.xbel"));
    makeController(DesktopRecents(list));
    EditorWindow* window = open(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(orderedWrites().waitForDone(30000));
    const QString before = window->document()->filePath();
    EXPECT_EQ(glibUris(list), QStringList { glibFileUri(before) });

    m_prompter.texts.push_back(QStringLiteral("Talk [final]; take 2"));
    m_controller->renameActive();
    ASSERT_TRUE(orderedWrites().waitForDone(30000));
    const QString after = window->document()->filePath();
    EXPECT_EQ(QFileInfo(after).fileName(), QStringLiteral("Talk [final]; take 2.tavrin"));
    EXPECT_EQ(glibUris(list), QStringList { glibFileUri(after) });
    EXPECT_TRUE(m_errors.isEmpty());
}

// A project's name is kept as typed, line breaks and all, and shows on one line wherever it heads a line: each break
// reads as a space in the title bar's heading (as wide and drawn as that one line, not a first line with the rest cut
// off below it), in the window's title as the window manager reads it, and in the log's line of the opening.
TEST_F(EditorFileCommands, ANameWithLineBreaksShowsOnOneLine)
{
    struct Case {
        const char* label;
        QString name;
        QString line;
    };
    const Case cases[] = {
        { "a line break", QStringLiteral("two\nlines"), QStringLiteral("two lines") },
        { "a carriage return and a line feed", QStringLiteral("one\r\nmore"), QStringLiteral("one  more") },
        { "a paragraph separator and a tab", QStringLiteral("first\u2029second\tthird"),
            QStringLiteral("first second third") },
        { "a hundred line breaks, quotes and markup",
            QStringLiteral("L\n").repeated(100) + QStringLiteral("M&N <b>m \"q\" %1 \u00e9"),
            QStringLiteral("L ").repeated(100) + QStringLiteral("M&N <b>m \"q\" %1 \u00e9") },
    };
    const Desktop desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LogRecorder log;
        EditorWindow* window = open(c.name);
        ASSERT_TRUE(window);
        DocumentTitle* title = window->titleBar()->title();
        EXPECT_EQ(title->name(), c.name);
        EXPECT_EQ(window->document()->title(), c.name);
        auto* oneLine = new DocumentTitle({}, {}, {}, title->parentWidget());
        oneLine->setName(c.line);
        EXPECT_EQ(title->sizeHint(), oneLine->sizeHint());
        oneLine->resize(title->size());
        EXPECT_EQ(title->grab().toImage(), oneLine->grab().toImage());
        delete oneLine;

        std::optional<WindowInfo> shown;
        EXPECT_TRUE(waitTurningEvents([&] {
            shown = desktop.window(uint32_t(window->winId()));
            return shown && shown->title == c.line;
        })) << (shown ? shown->title.toStdString() : std::string("no window"));
        const QString opened = QStringLiteral("app.tavrin.recorder.editor: opened editor for ") + c.line + " (";
        EXPECT_EQ(std::ranges::count_if(log.lines(), [&](const QString& line) { return line.startsWith(opened); }), 1)
            << log.lines().join(QLatin1Char('|')).toStdString();
        if (c.label == cases[0].label)
            keepGrab(window->grab().toImage(), QStringLiteral("editor-title-line-break.png"));
    }
}

// The title bar names the project while it has clips and enables Export; "Untitled project" and no Export
// without; its menu acts on its own window's document even while another editor is active; Duplicate opens the
// edit of this moment in a clean second window, the first keeping its unsaved state.
TEST_F(EditorFileCommands, TheTitleBarFollowsTheEditAndActsOnItsOwnDocument)
{
    EditorWindow* first = open(QStringLiteral("First"));
    ASSERT_TRUE(first);
    EditorTitleBar& bar = *first->titleBar();
    ProjectDocument& document = *first->document();
    EXPECT_EQ(bar.title()->name(), QStringLiteral("First"));
    EXPECT_TRUE(bar.exportAction()->isEnabled());
    EXPECT_EQ(bar.exportAction()->toolTip(), QStringLiteral("Export MP4 or GIF (Ctrl+Shift+E)"));
    EXPECT_EQ(bar.exportAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    EXPECT_EQ(bar.title()->toolTip(), QStringLiteral("Rename, show in file manager or duplicate"));
    keepGrab(first->grab().toImage(), QStringLiteral("editor-title-bar.png"));

    document.changeEdits(QStringLiteral("Delete Clip"), [](EditState& e) { e.cuts.segments.clear(); });
    EXPECT_EQ(bar.title()->name(), QStringLiteral("Untitled project"));
    EXPECT_FALSE(bar.exportAction()->isEnabled());
    QTest::keyClick(first, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(first->model()->showingExport()) << "Ctrl+Shift+E without clips does nothing";
    keepGrab(first->grab().toImage(), QStringLiteral("editor-title-bar-untitled.png"));
    document.undoStack()->undo();
    EXPECT_EQ(bar.title()->name(), QStringLiteral("First"));
    ASSERT_TRUE(bar.exportAction()->isEnabled());

    // Another editor becomes the active one; the first one's title still renames the first.
    EditorWindow* second = open(QStringLiteral("Second"));
    ASSERT_TRUE(second);
    ASSERT_EQ(m_controller->activeDocument(), second->document());
    m_prompter.texts.push_back(QStringLiteral("Renamed"));
    QAction* rename = menuItem(bar.title(), QStringLiteral("Rename…"));
    ASSERT_TRUE(rename);
    rename->trigger();
    EXPECT_EQ(document.title(), QStringLiteral("Renamed"));
    EXPECT_EQ(second->document()->title(), QStringLiteral("Second"));
    EXPECT_EQ(bar.title()->name(), QStringLiteral("Renamed"));

    // Duplicate with an unsaved edit.
    document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end = 4; });
    ASSERT_TRUE(document.isDirty());
    QAction* duplicate = menuItem(bar.title(), QStringLiteral("Duplicate"));
    ASSERT_TRUE(duplicate);
    duplicate->trigger();
    ASSERT_EQ(m_controller->windows().size(), 3u);
    EditorWindow* copy = m_controller->windows().back();
    EXPECT_EQ(copy->document()->title(), QStringLiteral("Renamed copy"));
    EXPECT_FALSE(copy->document()->isDirty());
    EXPECT_EQ(copy->document()->project().edits, document.project().edits);
    EXPECT_TRUE(document.isDirty());
    EXPECT_TRUE(first->isVisible());

    // Export from the title bar opens the sheet on its options.
    first->activateWindow();
    bar.exportAction()->trigger();
    EXPECT_TRUE(waitTurningEvents([&] { return first->exportSheet() != nullptr; }));
}

// Save or Export asks on the window; its Save saves, its Export opens the export sheet. Save As onto the bundle's
// own place is a plain save; elsewhere the document continues in the copy, which becomes a recent project.
TEST_F(EditorFileCommands, SaveOrExportAndSaveAs)
{
    EditorWindow* window = open(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    ProjectDocument& document = *window->document();
    document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end = 4; });

    m_prompter.buttons.push_back(1);
    m_controller->saveOrExportActive();
    ASSERT_EQ(m_prompter.alerts.size(), 1u);
    const Prompter::Alert& asked = m_prompter.alerts[0];
    EXPECT_EQ(asked.text, QStringLiteral("Export the video, or save the project?"));
    EXPECT_EQ(asked.detail,
        QStringLiteral("Exporting makes an MP4 or GIF to share. Saving keeps “Demo” as a Tavrin project, so you can "
                       "keep editing it later."));
    EXPECT_EQ(asked.buttons,
        (QStringList { QStringLiteral("Export Video…"), QStringLiteral("Save Project"), QStringLiteral("Cancel") }));
    EXPECT_EQ(m_prompter.alertParents[0], window);
    EXPECT_FALSE(document.isDirty());

    m_prompter.buttons.push_back(0);
    m_controller->saveOrExportActive();
    EXPECT_TRUE(waitTurningEvents([&] { return window->exportSheet() != nullptr; }));
    window->exportSheet()->close();

    // Save As onto itself.
    const QString original = document.filePath();
    document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end = 3; });
    m_prompter.files.push_back(QStringList { original });
    m_controller->saveActiveAs();
    ASSERT_FALSE(m_prompter.panels.empty());
    EXPECT_TRUE(m_prompter.panels.back().save);
    EXPECT_EQ(m_prompter.panels.back().title, QStringLiteral("Save As"));
    EXPECT_EQ(m_prompter.panels.back().message,
        QStringLiteral("Saves a copy of the recording, with your edits, and continues in the copy."));
    EXPECT_EQ(m_prompter.panels.back().folder, QFileInfo(original).absolutePath() + QStringLiteral("/Demo"));
    EXPECT_EQ(document.filePath(), original);
    EXPECT_FALSE(document.isDirty());

    // Save As elsewhere, the extension added.
    document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end = 2; });
    const QString copy = m_folder.filePath(QStringLiteral("Kept.tavrin"));
    m_prompter.files.push_back(QStringList { m_folder.filePath(QStringLiteral("Kept")) });
    m_controller->saveActiveAs();
    EXPECT_EQ(QFileInfo(document.filePath()).absoluteFilePath(), QFileInfo(copy).absoluteFilePath());
    EXPECT_FALSE(document.isDirty());
    EXPECT_EQ(RecordingProject::load(copy).edits.cuts.segments[0].end, 2);
    EXPECT_EQ(RecordingProject::load(original).edits.cuts.segments[0].end, 3);
    EXPECT_TRUE(RecentProjects(m_preferences->fileName()).urls().contains(document.filePath()));
    EXPECT_TRUE(m_errors.isEmpty());
}

// With an editor active, Import brings it forward and its own panel asks; without one the panel's videos go
// to the application's import, each a project of its own, and other files are passed over.
TEST_F(EditorFileCommands, ImportGoesToTheActiveEditorOrMakesProjects)
{
    const QString movie = m_folder.filePath(QStringLiteral("Talk.mov"));
    writeMovie(movie, { .frameCount = 10, .fps = 10 });
    const QString text = m_folder.filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);

    m_prompter.files.push_back(QStringList { text, movie });
    m_controller->importIntoActive();
    ASSERT_EQ(m_prompter.panels.size(), 1u);
    EXPECT_EQ(m_prompter.panels[0].title, QStringLiteral("Import"));
    EXPECT_EQ(m_prompter.panels[0].message, QStringLiteral("Choose a video to open as a project, or images to edit."));
    EXPECT_TRUE(m_prompter.panels[0].multiple);
    EXPECT_EQ(m_imported, QStringList { movie });

    EditorWindow* window = open(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    m_controller->importIntoActive();
    ASSERT_EQ(m_prompter.panels.size(), 2u);
    EXPECT_EQ(m_prompter.panels[1].title, QStringLiteral("Add Media"));
    EXPECT_EQ(m_prompter.panels[1].message, QStringLiteral("Choose videos or images to add at the playhead."));

    // A movie dropped for a new project goes the same way, and this project stays as it was.
    PendingDrop drop;
    drop.url = QUrl::fromLocalFile(movie);
    drop.summary.kind = ClipImport::Kind::video;
    window->drops()->resolve(drop, DropChoice::openNew);
    EXPECT_EQ(m_imported, (QStringList { movie, movie }));
    EXPECT_FALSE(window->document()->isDirty());
}

// The production name prompt: a window-modal dialog over the window with one 280 × 24 line holding the name,
// "Rename" and "Cancel"; Rename hands over the trimmed new name.
TEST_F(EditorFileCommands, TheNamePromptDialog)
{
    EditorWindow* window = open(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    Prompter::install(nullptr);
    std::optional<QString> renamed;
    NamePrompt::ask(QStringLiteral("Rename recording"), QStringLiteral("Demo"), window,
        [&](const QString& name) { renamed = name; });
    QInputDialog* dialog = nullptr;
    ASSERT_TRUE(waitTurningEvents([&] {
        dialog = window->findChild<QInputDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << "it keeps only its window waiting";
    EXPECT_EQ(dialog->parentWidget(), window);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->size(), QSize(280, 24));
    EXPECT_EQ(field->text(), QStringLiteral("Demo"));
    QStringList buttons;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Rename"))) << buttons.join(',').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Cancel"))) << buttons.join(',').toStdString();
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Rename recording"));
    ASSERT_TRUE(waitTurningEvents([&] { return dialog->width() > 280 && dialog->height() > 24; }))
        << dialog->width() << " × " << dialog->height();
    keepGrab(dialog->grab().toImage(), QStringLiteral("editor-name-prompt.png"));
    field->setText(QStringLiteral("  Launch demo "));
    dialog->accept();
    EXPECT_EQ(renamed, QStringLiteral("Launch demo"));
    Prompter::install(&m_prompter);
}

// The production prompt, reached from the title bar's Rename… item: a name with "/" typed and sent with Return is
// refused, and the prompt comes back holding it as typed, saying why; the name corrected there renames the project.
TEST_F(EditorFileCommands, ARefusedNameComesBackInThePromptWithTheReason)
{
    EditorWindow* window = open(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    Prompter::install(nullptr);
    const auto shownPrompt = [&] {
        QInputDialog* shown = nullptr;
        waitTurningEvents([&] {
            for (QInputDialog* dialog : window->findChildren<QInputDialog*>())
                if (dialog->isVisible())
                    shown = dialog;
            return shown != nullptr;
        });
        return shown;
    };
    QAction* rename = menuItem(window->titleBar()->title(), QStringLiteral("Rename\u2026"));
    ASSERT_TRUE(rename);
    rename->trigger();
    QPointer<QInputDialog> dialog = shownPrompt();
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Intro/Outro"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitTurningEvents([&] { return !dialog || !dialog->isVisible(); })) << "the first prompt is answered";

    dialog = shownPrompt();
    ASSERT_TRUE(dialog) << "the prompt comes back";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Rename recording"));
    EXPECT_EQ(
        dialog->labelText(), QStringLiteral("A project name can\u2019t contain \u201c/\u201d: it separates folders."));
    field = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Intro/Outro")) << "what was typed is kept";
    EXPECT_EQ(window->document()->title(), QStringLiteral("Demo"));
    ASSERT_TRUE(waitTurningEvents([&] { return dialog->width() > 280 && dialog->height() > 24; }));
    EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
    keepGrab(dialog->grab().toImage(), QStringLiteral("editor-name-prompt-refused.png"));

    // The next keys go on in the field: the "/" is taken out and the name goes through.
    field->setFocus();
    field->end(false);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral(" and "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitTurningEvents([&] { return window->document()->title() == QStringLiteral("Intro and Outro"); }))
        << window->document()->title().toStdString();
    EXPECT_TRUE(QDir(m_folder.filePath(QStringLiteral("Intro and Outro.tavrin"))).exists());
    for (QInputDialog* left : window->findChildren<QInputDialog*>())
        EXPECT_FALSE(left->isVisible()) << "no prompt after the rename";
    EXPECT_TRUE(m_errors.isEmpty());
    Prompter::install(&m_prompter);
}

// With the application's File menu in the window, its keys follow the editor without the menu being opened, and
// Ctrl+Shift+E is held once (by Export…), so it is never ambiguous.
TEST_F(EditorFileCommands, TheFileMenuKeysFollowTheEditor)
{
    std::vector<FileCommand> ran;
    EditorServices services(*m_preferences, documentServicesIn(m_folder));
    services.fileMenu.state = [this] {
        const ProjectDocument* document = m_controller->activeDocument();
        return FileMenuState { document != nullptr, document && !document->project().edits.cuts.segments.empty() };
    };
    services.fileMenu.run = [&](FileCommand command) { ran.push_back(command); };
    m_controller = std::make_unique<EditorWindowController>(std::move(services));
    EditorWindow* window = open(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(waitTurningEvents([&] { return window->isActiveWindow(); }));

    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ran, (std::vector<FileCommand> { FileCommand::saveOrExport, FileCommand::exportMovie }));

    ran.clear();
    window->document()->changeEdits(QStringLiteral("Delete Clip"), [](EditState& e) { e.cuts.segments.clear(); });
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ran.empty()) << "Export… without clips ran";
}

// Ctrl+W closes the editor as its close button does, with the same question about unsaved changes; Ctrl+Q and the
// Tavrin menu's Quit Tavrin ask the application to quit; the File menu ends with Close Window.
TEST_F(EditorFileCommands, CtrlWClosesTheWindowAndCtrlQQuits)
{
    int quits = 0;
    EditorServices services(*m_preferences, documentServicesIn(m_folder));
    services.fileMenu.run = [](FileCommand) {};
    services.quit = [&quits] { ++quits; };
    m_controller = std::make_unique<EditorWindowController>(std::move(services));
    EditorWindow* window = open(QStringLiteral("Demo"));
    ASSERT_TRUE(window);
    QPointer<EditorWindow> guarded(window);
    window->activateWindow();
    ASSERT_TRUE(waitTurningEvents([&] { return window->isActiveWindow(); }));

    QMenu* file = nullptr;
    QMenu* application = nullptr;
    for (QAction* menu : window->menuBar()->actions()) {
        if (menu->text() == QStringLiteral("&File"))
            file = menu->menu();
        if (menu->text() == QStringLiteral("&Tavrin"))
            application = menu->menu();
    }
    ASSERT_TRUE(file);
    emit file->aboutToShow(); // made again as when it opens
    const QList<QAction*> items = file->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.last()->text(), QStringLiteral("Close Window"));
    EXPECT_EQ(items.last()->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());

    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(window->isVisible()) << "the quit is the application's to do";
    // The application menu (Settings… only with a settings window to open) holds the same quit.
    ASSERT_TRUE(application) << "no Tavrin menu";
    ASSERT_EQ(application->actions().size(), 1);
    EXPECT_EQ(application->actions().front()->text(), QStringLiteral("Quit Tavrin"));
    application->actions().front()->trigger();
    EXPECT_EQ(quits, 2);

    window->document()->changeEdits(QStringLiteral("Delete Clip"), [](EditState& e) { e.cuts.segments.clear(); });
    m_prompter.buttons = { 1 }; // Cancel
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(m_prompter.alerts.size(), 1u);
    EXPECT_EQ(m_prompter.alerts[0].text, QStringLiteral("Do you want to save the changes you made to “Demo”?"));
    EXPECT_TRUE(window->isVisible());
    m_prompter.buttons = { 2 }; // Don’t Save
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(m_prompter.alerts.size(), 2u);
    EXPECT_TRUE(waitTurningEvents([&] { return guarded.isNull(); })) << "the window stays";
    EXPECT_TRUE(m_controller->windows().empty());
}
