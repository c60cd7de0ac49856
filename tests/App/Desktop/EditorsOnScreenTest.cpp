// Where the window manager shows Tavrin's editors: each new one inside the screen and apart from the one before, and
// the editor of recovered work in front of everything of Tavrin's.
#include "ShellLaunch.h"

#include "Project/Autosave.h"
#include "Shell/AppPaths.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class EditorsOnScreen : public ShellLaunch {
protected:
    void SetUp() override
    {
        ShellLaunch::SetUp();
        ASSERT_TRUE(m_server.startWindowManager());
    }

    // The shown window of the first Tavrin titled title (up to the edited mark); empty after 60 s.
    QString waitForEditor(const QString& title) const
    {
        QString found;
        waitFor(
            [&] {
                for (const QString& window : idsOf(m_first)) {
                    const QString name
                        = commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), window })
                              .trimmed();
                    if (name == title || name == title + QLatin1Char('*'))
                        found = window;
                }
                return !found.isEmpty();
            },
            60);
        return found;
    }

    static QStringList idsOf(const QProcess* tavrin)
    {
        return commandOutput(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(tavrin->processId()) })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The window with the window manager's frame around it, in root pixels.
    static QRect framed(const QString& window)
    {
        const QString geometry
            = commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window });
        const QRegularExpressionMatch at
            = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(geometry);
        const QRegularExpressionMatch size
            = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
        if (!at.hasMatch() || !size.hasMatch())
            return {};
        QRect rect(at.captured(1).toInt(), at.captured(2).toInt(), size.captured(1).toInt(), size.captured(2).toInt());
        // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
        const QRegularExpressionMatch extents
            = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
                  .match(commandOutput(QStringLiteral("xprop"),
                      { QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS") }));
        if (extents.hasMatch())
            rect.adjust(-extents.captured(1).toInt(), -extents.captured(3).toInt(), extents.captured(2).toInt(),
                extents.captured(4).toInt());
        return rect;
    }

    QProcess* m_first = nullptr;
    QByteArray m_log;
};

} // namespace

// Three projects opened one after another, the later ones through later launches, with the recordings library beside
// the editors or not: each editor, frame and all, lies inside the 1920 × 1080 screen, and each stands down and to the
// right of the one before it.
TEST_F(EditorsOnScreen, EachNewEditorFitsTheScreenApartFromThePreviousOne)
{
    for (const bool library : { false, true }) {
        SCOPED_TRACE(library ? "with the library" : "without the library");
        QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("workspace.showsLibrary"), library);
        QTemporaryDir projects;
        QRect previous;
        int opened = 0;
        m_first = nullptr;
        m_log.clear();
        for (const QString& name : { QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third") }) {
            SCOPED_TRACE(name.toStdString());
            const QString bundle = projects.filePath(name + QStringLiteral(".tavrin"));
            indexedProject(bundle, { .frameCount = 20, .fps = 10 }).saveManifest();
            if (!m_first) {
                m_first = start({ QStringLiteral("--open"), bundle });
            } else {
                QProcess* later = start({ QStringLiteral("--open"), bundle });
                ASSERT_TRUE(later->waitForFinished(30000));
            }
            ASSERT_TRUE(waitForLogLines(m_first, m_log, "the preview drew its first frame", ++opened))
                << m_log.toStdString();
            const QString editor = waitForEditor(name);
            ASSERT_FALSE(editor.isEmpty());
            const QRect frame = framed(editor);
            EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(frame)) << testing::PrintToString(frame);
            if (library) {
                EXPECT_GE(frame.width(), 1352) << "room for the library";
            }
            if (!previous.isNull()) {
                EXPECT_GE(frame.left() - previous.left(), 16) << "to the right of the one before";
                EXPECT_GE(frame.top() - previous.top(), 16) << "below the one before";
            }
            previous = frame;
        }
        keepWholeScreen(
            library ? QStringLiteral("three-editors-with-library.png") : QStringLiteral("three-editors.png"));
        m_first->terminate();
        ASSERT_TRUE(m_first->waitForFinished(30000));
    }
}

// Work auto-saved before a crash, offered at the next start beside the capture bar and its first-run checklist: the
// banner's "Open Auto-saved Project" opens the editor in front, and neither the bar nor its checklist stays over it.
TEST_F(EditorsOnScreen, TheRecoveredEditorComesInFrontOfTheCaptureBarAndItsChecklist)
{
    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("hasCompletedPermissionSetup"), false);
    QTemporaryDir projects;
    const QString bundle = projects.filePath(QStringLiteral("Rescued.tavrin"));
    RecordingProject project = indexedProject(bundle, { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    AutosaveRecord record { bundle, QStringLiteral("Rescued"), QDateTime::currentDateTimeUtc().addSecs(-120),
        project.render, project.edits };
    record.render.padding = 0.2;
    Autosave(Autosave::directoryIn(AppPaths::resolveSupport(m_home.filePath(QStringLiteral(".local/share")))))
        .write(record);

    m_first = start({});
    QString banner;
    QString bar;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& window : idsOf(m_first)) {
                const QRect frame = framed(window);
                if (frame.width() == 780)
                    banner = window;
                else if (frame.width() == 912 && frame.height() > 124)
                    bar = window;
            }
            return !banner.isEmpty() && !bar.isEmpty();
        },
        60))
        << "the banner and the bar with its checklist show";
    keepWholeScreen(QStringLiteral("recovery-offered.png"));

    // The banner's Open button: left of its 20-pixel close button, 14 pixels apart, inside a 32-pixel margin.
    const QRect shown = framed(banner);
    const QPoint open(shown.right() - 32 - 20 - 14 - 40, shown.center().y());
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("mousemove"), QString::number(open.x()), QString::number(open.y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(waitForLogLines(m_first, m_log, "opened editor for Rescued")) << m_log.toStdString();
    const QString editor = waitForEditor(QStringLiteral("Rescued"));
    ASSERT_FALSE(editor.isEmpty());
    ASSERT_TRUE(waitForLogLines(m_first, m_log, "the preview drew its first frame")) << m_log.toStdString();

    const QStringList stacked = frontToBack();
    const QStringList ours = idsOf(m_first);
    QString front;
    for (const QString& window : stacked)
        if (ours.contains(window)) {
            front = window;
            break;
        }
    EXPECT_EQ(front, editor) << "the editor is Tavrin's front window";
    EXPECT_FALSE(ours.contains(bar)) << "the bar and its checklist left";
    keepWholeScreen(QStringLiteral("recovered-editor-in-front.png"));
}
