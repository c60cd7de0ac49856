// The quit of the real program with unsaved edits in an editor, on a desktop with a window manager and a tray host:
// from the tray's Quit Tavrin, from the editor's Tavrin ▸ Quit Tavrin, from SIGTERM (logout), and from SIGTERM during
// a recording, each answered Save, Don’t Save and Cancel.
#include "App/Desktop/ShellLaunch.h"

#include "Platform/X11/ScreenGrabber.h"
#include "Project/Autosave.h"
#include "Shell/AppPaths.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/TestFiles.h"

#include <QProcess>

using namespace tavrin;
using namespace tavrin::test;

namespace {

enum class Request { trayQuit, menuQuit, sigterm, sigtermWhileRecording };
enum class Answer { save, dontSave, cancel };

class QuitWithUnsavedEdits : public ShellLaunch {
protected:
    void SetUp() override
    {
        ShellLaunch::SetUp();
        ASSERT_TRUE(m_server.startWindowManager());
        m_tray.start(QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                QStringLiteral("32"), QStringLiteral("--SetDockType"), QStringLiteral("false") });
        ASSERT_TRUE(m_tray.waitForStarted());
        ASSERT_TRUE(waitFor([] { return systemTrayRuns(); }, 10));
    }
    void TearDown() override
    {
        ShellLaunch::TearDown();
        m_tray.terminate();
        m_tray.waitForFinished();
    }

    // The window of the running Tavrin that the tray's panel ("panel", trayer's name for it) embeds: its icon;
    // empty while the panel holds none.
    QString trayIcon() const
    {
        const QStringList ours = commandOutput(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(m_tavrin->processId()) })
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& panel : commandOutput(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^panel$") })
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString tree
                = commandOutput(QStringLiteral("xwininfo"), { QStringLiteral("-tree"), QStringLiteral("-id"), panel });
            for (const QString& window : ours)
                if (tree.contains(QStringLiteral(" 0x") + QString::number(window.toULongLong(), 16) + QLatin1Char(' ')))
                    return window;
        }
        return {};
    }

    // The shown windows of the running Tavrin named name (a regular expression).
    QStringList shownNamed(const QString& name) const
    {
        const QStringList ours = shownWindowsOfTavrin();
        QStringList named;
        for (const QString& window : commandOutput(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name })
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (ours.contains(window))
                named << window;
        return named;
    }
    // The unsaved-changes question on screen, or nothing.
    QString question() const
    {
        for (const QString& window : shownNamed(QStringLiteral("^Tavrin$"))) {
            const QRegularExpressionMatch size
                = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometryOf(window));
            if (size.hasMatch() && size.captured(1).toInt() >= 200 && size.captured(2).toInt() >= 80
                && size.captured(1).toInt() < 900)
                return window;
        }
        return {};
    }

    // Answers the question with the keyboard, as a person who does not reach for the mouse: Return is Save (the
    // default button), Tab moves on to Cancel, then to Don’t Save.
    bool answer(const QString& window, Answer answer)
    {
        QStringList keys { QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
            QStringLiteral("--delay"), QStringLiteral("150") };
        if (answer == Answer::cancel)
            keys << QStringLiteral("Tab");
        if (answer == Answer::dontSave)
            keys << QStringLiteral("Tab") << QStringLiteral("Tab");
        keys << QStringLiteral("space");
        return m_server.xdotool(keys);
    }

    // Once the editor of the project named name shows, with the tray's icon, makes an edit there (T adds a caption at
    // the playhead, Escape ends its typing) and waits for the title's modified mark. Returns the editor's window;
    // empty, with the step that did not happen reported, when one did not.
    QString editOnce(const QString& name)
    {
        QString editor;
        if (!waitFor(
                [&] { return !(editor = shownNamed(QLatin1Char('^') + name + QLatin1Char('$')).value(0)).isEmpty(); },
                60)) {
            ADD_FAILURE() << "the editor shows";
            return {};
        }
        if (!waitFor([&] { return !trayIcon().isEmpty(); }, 30)) {
            ADD_FAILURE() << "the tray holds the icon";
            return {};
        }
        if (!m_server.xdotool(
                { QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor, QStringLiteral("key"),
                    QStringLiteral("--delay"), QStringLiteral("200"), QStringLiteral("t"), QStringLiteral("Escape") })
            || !waitFor([&] { return !shownNamed(QLatin1Char('^') + name + QStringLiteral("\\*$")).isEmpty(); }, 20)) {
            ADD_FAILURE() << "the edit marks the window";
            return {};
        }
        return editor;
    }

    // Tray ▸ Quit Tavrin: the icon's menu opened with the right button (a new window of Tavrin's), its last item
    // chosen.
    bool quitFromTheTray()
    {
        const QString icon = trayIcon();
        if (icon.isEmpty())
            return false;
        const QStringList before = shownWindowsOfTavrin();
        if (!m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("3") }))
            return false;
        const auto menuShows = [&] {
            for (const QString& window : shownWindowsOfTavrin())
                if (!before.contains(window))
                    return true;
            return false;
        };
        if (!waitFor(menuShows, 10))
            return false;
        return m_server.xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
            QStringLiteral("Up"), QStringLiteral("Return") });
    }

    // A project of 60 frames saved as bundle, opened by a new Tavrin and edited once (editOnce()): its manifest as
    // saved, the Tavrin and the editor (empty when a step did not happen).
    struct Edited {
        QString bundle;
        QByteArray manifest;
        QProcess* tavrin;
        QString editor;
    };
    Edited openEdited(const QString& bundle)
    {
        indexedProject(bundle, { .frameCount = 60, .fps = 10 }).saveManifest();
        const QByteArray manifest = readFile(bundle + QStringLiteral("/project.json"));
        QProcess* tavrin = start({ QStringLiteral("--open"), bundle });
        return { bundle, manifest, tavrin, editOnce(QFileInfo(bundle).completeBaseName()) };
    }

    // Tavrin ▸ Quit Tavrin in a window's menu bar, from the keyboard: Alt+T opens the menu at its first item, Up
    // goes round to its last.
    bool quitFromTheMenu(const QString& window)
    {
        return m_server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
            QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200"), QStringLiteral("alt+t"),
            QStringLiteral("Up"), QStringLiteral("Return") });
    }

    // Keeps a grab of the whole screen, once the window just asked for had a moment to draw, for a person to look at.
    static void keepScreen(const QString& name)
    {
        QTest::qWait(500);
        if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
            keepGrab(frame->image, name);
    }

    QProcess m_tray;
};

} // namespace

// Each way to quit, each answer: the question comes once for the edited project; Save and Don’t Save end the program
// with status 0 (Save having written the edit, Don’t Save leaving the bundle as it was); Cancel keeps it running
// with its editor and its tray icon, and the next quit asks again and ends it. A recording under way is saved first,
// whatever the answer.
TEST_F(QuitWithUnsavedEdits, EachWayToQuitAsksOnceAndEndsAsAnswered)
{
    struct Case {
        const char* name;
        Request request;
        Answer answer;
    };
    const Case cases[] = {
        { "tray Quit × Save", Request::trayQuit, Answer::save },
        { "tray Quit × Don’t Save", Request::trayQuit, Answer::dontSave },
        { "tray Quit × Cancel", Request::trayQuit, Answer::cancel },
        { "Tavrin menu Quit × Save", Request::menuQuit, Answer::save },
        { "Tavrin menu Quit × Don’t Save", Request::menuQuit, Answer::dontSave },
        { "Tavrin menu Quit × Cancel", Request::menuQuit, Answer::cancel },
        { "SIGTERM × Save", Request::sigterm, Answer::save },
        { "SIGTERM × Don’t Save", Request::sigterm, Answer::dontSave },
        { "SIGTERM × Cancel", Request::sigterm, Answer::cancel },
        { "SIGTERM while recording × Save", Request::sigtermWhileRecording, Answer::save },
        { "SIGTERM while recording × Don’t Save", Request::sigtermWhileRecording, Answer::dontSave },
        { "SIGTERM while recording × Cancel", Request::sigtermWhileRecording, Answer::cancel },
    };
    QTemporaryDir projects;
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Request request = c.request;
        const Answer answer = c.answer;
        const QString bundle = projects.filePath(QStringLiteral("Demo%1.tavrin").arg(++run));
        indexedProject(bundle, { .frameCount = 60, .fps = 10 }).saveManifest();
        const QString name = QFileInfo(bundle).completeBaseName();
        const QByteArray manifestBefore = readFile(bundle + QStringLiteral("/project.json"));

        QProcess* tavrin = start({ QStringLiteral("--open"), bundle });
        const QString editor = editOnce(name);
        ASSERT_FALSE(editor.isEmpty());

        QString recorded;
        if (request == Request::sigtermWhileRecording) {
            // File ▸ New Screen Recording steps the editor aside for the capture bar.
            ASSERT_TRUE(m_server.xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+n") }));
            recorded = startRecordingFromTheBar();
            ASSERT_FALSE(recorded.isEmpty());
            QTest::qWait(1000);
        }
        if (request == Request::trayQuit)
            ASSERT_TRUE(quitFromTheTray());
        else if (request == Request::menuQuit)
            ASSERT_TRUE(quitFromTheMenu(editor));
        else
            ASSERT_EQ(::kill(pid_t(tavrin->processId()), SIGTERM), 0);

        QString asked;
        ASSERT_TRUE(waitFor([&] { return !(asked = question()).isEmpty(); }, 60)) << "the question shows";
        ASSERT_TRUE(this->answer(asked, answer));
        if (!recorded.isEmpty()) {
            EXPECT_FALSE(RecordingMarker::isMarked(recorded)) << "the recording was finished, not cut off";
            EXPECT_GT(RecordingProject::load(recorded).metadata.duration, 0.5);
        }

        if (answer == Answer::cancel) {
            ASSERT_TRUE(waitFor([&] { return question().isEmpty(); }, 10));
            EXPECT_FALSE(tavrin->waitForFinished(3000)) << "Cancel ended the program";
            EXPECT_TRUE(question().isEmpty()) << "asked again";
            EXPECT_FALSE(trayIcon().isEmpty()) << "the tray icon went";
            EXPECT_FALSE(shownNamed(QLatin1Char('^') + name + QStringLiteral("\\*$")).isEmpty())
                << "the edited editor went";
            // The next quit asks again, and Don’t Save ends it.
            ASSERT_TRUE(quitFromTheTray());
            ASSERT_TRUE(waitFor([&] { return !(asked = question()).isEmpty(); }, 60)) << "the question shows";
            ASSERT_TRUE(this->answer(asked, Answer::dontSave));
        }
        // Once per document: no question comes again while the program ends.
        bool askedAgain = false;
        QElapsedTimer ending;
        ending.start();
        while (tavrin->state() != QProcess::NotRunning && ending.elapsed() < 30000) {
            askedAgain = askedAgain || !question().isEmpty();
            tavrin->waitForFinished(200);
        }
        ASSERT_EQ(tavrin->state(), QProcess::NotRunning) << "the program ended";
        EXPECT_FALSE(askedAgain);
        EXPECT_EQ(tavrin->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tavrin->exitCode(), 0);
        const QByteArray manifestAfter = readFile(bundle + QStringLiteral("/project.json"));
        if (answer == Answer::save)
            EXPECT_NE(manifestAfter, manifestBefore) << "the edit was saved";
        else
            EXPECT_EQ(manifestAfter, manifestBefore) << "the bundle was changed";
    }
}

// A SIGTERM that comes while a question about unsaved changes is open (the logout goes on without an answer), each
// way the question came: the program ends with status 0 all the same. The bundle stays as it was (nothing saved
// half-way) and the autosave holds the edit, for the next start to offer.
TEST_F(QuitWithUnsavedEdits, ASignalWhileAQuestionIsOpenEndsTheProgramAndTheAutosaveKeepsTheEdit)
{
    enum class AskedBy { sigterm, trayQuit, closingTheEditor };
    const struct {
        const char* name;
        AskedBy askedBy;
    } cases[] = {
        { "the question of a SIGTERM", AskedBy::sigterm },
        { "the question of the tray's Quit", AskedBy::trayQuit },
        { "the question of Ctrl+W in the editor", AskedBy::closingTheEditor },
    };
    const Autosave autosave(
        Autosave::directoryIn(AppPaths::resolveSupport(m_home.filePath(QStringLiteral(".local/share")))));
    QTemporaryDir projects;
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bundle = projects.filePath(QStringLiteral("Demo%1.tavrin").arg(++run));
        indexedProject(bundle, { .frameCount = 60, .fps = 10 }).saveManifest();
        const QString name = QFileInfo(bundle).completeBaseName();
        const QByteArray manifestBefore = readFile(bundle + QStringLiteral("/project.json"));
        const EditState savedEdit = RecordingProject::load(bundle).edits;

        QProcess* tavrin = start({ QStringLiteral("--open"), bundle });
        const QString editor = editOnce(name);
        ASSERT_FALSE(editor.isEmpty());

        switch (c.askedBy) {
        case AskedBy::sigterm:
            ASSERT_EQ(::kill(pid_t(tavrin->processId()), SIGTERM), 0);
            break;
        case AskedBy::trayQuit:
            ASSERT_TRUE(quitFromTheTray());
            break;
        case AskedBy::closingTheEditor:
            ASSERT_TRUE(m_server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor,
                QStringLiteral("key"), QStringLiteral("ctrl+w") }));
            break;
        }
        ASSERT_TRUE(waitFor([&] { return !question().isEmpty(); }, 60)) << "the question shows";
        ASSERT_EQ(::kill(pid_t(tavrin->processId()), SIGTERM), 0);

        ASSERT_TRUE(tavrin->waitForFinished(30000)) << "the program ended";
        EXPECT_EQ(tavrin->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tavrin->exitCode(), 0);
        EXPECT_EQ(readFile(bundle + QStringLiteral("/project.json")), manifestBefore) << "the bundle was changed";
        const std::optional<AutosaveRecord> kept = Autosave::read(autosave.livePath());
        ASSERT_TRUE(kept) << "no autosave";
        EXPECT_EQ(QFileInfo(kept->projectPath).canonicalFilePath(), QFileInfo(bundle).canonicalFilePath());
        EXPECT_NE(kept->edits, savedEdit) << "the autosave lacks the edit";
        EXPECT_EQ(kept->edits.annotations.size(), savedEdit.annotations.size() + 1);
    }
}

// The keys of the screenshots window in the real program: Ctrl+W closes it as its close button does, and the editor
// it stood in for comes back and takes the next key (its Ctrl+2 brings the window back); Ctrl+Q there quits as the
// tray's Quit does (nothing unsaved: no question) and the program ends with status 0.
TEST_F(QuitWithUnsavedEdits, CtrlWAndCtrlQInTheScreenshotsWindow)
{
    QTemporaryDir projects;
    const QString bundle = projects.filePath(QStringLiteral("Demo.tavrin"));
    indexedProject(bundle, { .frameCount = 60, .fps = 10 }).saveManifest();
    QProcess* tavrin = start({ QStringLiteral("--open"), bundle });
    const auto editor = [&] { return shownNamed(QStringLiteral("^Demo$")).value(0); };
    const auto screenshots = [&] { return shownNamed(QStringLiteral("^Screenshots$")).value(0); };
    ASSERT_TRUE(waitFor([&] { return !editor().isEmpty(); }, 60)) << "the editor shows";

    for (const char* key : { "ctrl+w", "ctrl+q" }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(m_server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor(),
            QStringLiteral("key"), QStringLiteral("ctrl+2") }));
        QString window;
        ASSERT_TRUE(waitFor([&] { return !(window = screenshots()).isEmpty(); }, 30)) << "the window shows";
        ASSERT_TRUE(waitFor([&] { return editor().isEmpty(); }, 30)) << "the editor stepped aside";
        ASSERT_TRUE(m_server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
            QStringLiteral("key"), QLatin1String(key) }));
        if (QLatin1String(key) == QLatin1String("ctrl+w")) {
            EXPECT_TRUE(waitFor([&] { return screenshots().isEmpty(); }, 30)) << "Ctrl+W closed the window";
            EXPECT_TRUE(waitFor([&] { return !editor().isEmpty(); }, 30)) << "the editor came back";
            EXPECT_FALSE(tavrin->waitForFinished(1000)) << "Ctrl+W ended the program";
        } else {
            ASSERT_TRUE(tavrin->waitForFinished(30000)) << "Ctrl+Q ended the program";
            EXPECT_EQ(tavrin->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tavrin->exitCode(), 0);
        }
    }
}

// Ctrl+Q in the settings window and on the capture bar quits as the tray's Quit does: the question about the unsaved
// edit comes; Cancel keeps Tavrin running, and the window's next key works (Ctrl+W closes the settings window, Escape
// the bar); the next Ctrl+Q there asks again and ends the program as answered.
TEST_F(QuitWithUnsavedEdits, CtrlQInTheSettingsWindowAndOnTheCaptureBarAsksAndEndsAsAnswered)
{
    enum class Window { settings, captureBar };
    const struct {
        const char* name;
        Window window;
        Answer last;
    } cases[] = {
        { "the settings window", Window::settings, Answer::save },
        { "the capture bar", Window::captureBar, Answer::dontSave },
    };
    QTemporaryDir projects;
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Edited edited = openEdited(projects.filePath(QStringLiteral("Demo%1.tavrin").arg(++run)));
        ASSERT_FALSE(edited.editor.isEmpty());
        const QString& bundle = edited.bundle;
        const QString& editor = edited.editor;
        const QByteArray& manifestBefore = edited.manifest;
        QProcess* tavrin = edited.tavrin;

        // The window, opened from the editor with its keys (Ctrl+, and File ▸ New Screen Recording's Ctrl+N).
        const auto window = [&] {
            return c.window == Window::settings ? shownNamed(QStringLiteral("^Tavrin Settings$")).value(0)
                                                : windowOfSize(kBarSize);
        };
        const auto open = [&] {
            QString shown;
            EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor,
                QStringLiteral("key"), QLatin1String(c.window == Window::settings ? "ctrl+comma" : "ctrl+n") }));
            EXPECT_TRUE(waitFor([&] { return !(shown = window()).isEmpty(); }, 30)) << "the window shows";
            return shown;
        };
        const auto press = [&](const QString& target, const char* key) {
            return m_server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), target,
                QStringLiteral("key"), QLatin1String(key) });
        };

        QString shown = open();
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_TRUE(press(shown, "ctrl+q"));
        QString asked;
        ASSERT_TRUE(waitFor([&] { return !(asked = question()).isEmpty(); }, 30)) << "Ctrl+Q asks";
        keepScreen(QStringLiteral("ctrl-q-asks-from-%1.png").arg(run));
        ASSERT_TRUE(answer(asked, Answer::cancel));
        ASSERT_TRUE(waitFor([&] { return question().isEmpty(); }, 10));
        EXPECT_FALSE(tavrin->waitForFinished(2000)) << "Cancel ended the program";

        // The next key of the window still works.
        shown = window().isEmpty() ? open() : window();
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_TRUE(press(shown, c.window == Window::settings ? "ctrl+w" : "Escape"));
        EXPECT_TRUE(waitFor([&] { return window().isEmpty(); }, 20)) << "the window's next key closes it";

        shown = open();
        ASSERT_FALSE(shown.isEmpty());
        ASSERT_TRUE(press(shown, "ctrl+q"));
        ASSERT_TRUE(waitFor([&] { return !(asked = question()).isEmpty(); }, 30)) << "Ctrl+Q asks again";
        ASSERT_TRUE(answer(asked, c.last));
        ASSERT_TRUE(tavrin->waitForFinished(30000)) << "the program ended";
        EXPECT_EQ(tavrin->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tavrin->exitCode(), 0);
        const QByteArray manifestAfter = readFile(bundle + QStringLiteral("/project.json"));
        if (c.last == Answer::save)
            EXPECT_NE(manifestAfter, manifestBefore) << "the edit was saved";
        else
            EXPECT_EQ(manifestAfter, manifestBefore) << "the bundle was changed";
    }
}
