#include "ShellLaunch.h"

#include "Platform/X11/ScreenGrabber.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/HostileNames.h"
#include "TestSupport/RecentlyUsedLists.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QString nameOf(const QString& window)
{
    return commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), window });
}

// The shown window of the given Tavrin whose title starts with title; empty after 60 s.
QString waitForTitled(const QProcess* tavrin, const QString& title)
{
    QString found;
    waitFor(
        [&] {
            for (const QString& window : commandOutput(QStringLiteral("xdotool"),
                     { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(tavrin->processId()) })
                                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (nameOf(window).startsWith(title))
                    found = window;
            return !found.isEmpty();
        },
        60);
    return found;
}

// Reads what tavrin logs into log until it holds line; false after 60 s.
bool waitForLogged(QProcess* tavrin, QByteArray& log, const char* line)
{
    return waitTurningEvents(
        [&] {
            log += tavrin->readAllStandardError();
            return log.contains(line);
        },
        60);
}

// Keeps a grab of the screen once something shows on it: a window just mapped may not have drawn yet.
void keepScreen(const QString& name)
{
    std::optional<CapturedFrame> frame;
    const auto drawn = [&] {
        frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080));
        if (!frame)
            return false;
        const QImage image = frame->image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                if (image.pixel(x, y) != image.pixel(0, 0))
                    return true;
        return false;
    };
    if (waitFor(drawn, 10))
        keepGrab(frame->image, name);
}

// The window's frame as the X server has it ("Position: 760,430 (screen: 0)" and "Geometry: 400x220").
QRect frameOf(const QString& window)
{
    const QString geometry
        = commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window });
    const QRegularExpressionMatch at
        = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(geometry);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
    if (!at.hasMatch() || !size.hasMatch())
        return {};
    return QRect(at.captured(1).toInt(), at.captured(2).toInt(), size.captured(1).toInt(), size.captured(2).toInt());
}

} // namespace

// A later launch without files while an editor is on screen brings that editor forward instead of putting the capture
// bar over it.
TEST_F(ShellLaunch, ALaterLaunchBringsTheEditorOnScreenForward)
{
    QTemporaryDir recordings;
    const QString bundle = makeBundle(recordings.path(), QStringLiteral("Demo")).url;
    QProcess* first = start({ QStringLiteral("--open"), bundle });
    QByteArray log;
    const auto logged = [&](const char* line) { return waitForLogged(first, log, line); };
    ASSERT_TRUE(logged("opened editor for Demo")) << log.toStdString();
    const QString editor = waitForTitled(first, QStringLiteral("Demo"));
    ASSERT_FALSE(editor.isEmpty()) << "the editor shows";

    QProcess* later = start({});
    ASSERT_TRUE(later->waitForFinished(30000));
    EXPECT_EQ(later->exitCode(), 0);
    ASSERT_TRUE(logged("A later launch brought forward \"Demo\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("A later launch shows the capture bar"));
    EXPECT_TRUE(windowOfSize(kBarSize).isEmpty()) << "no capture bar over the editor";
    EXPECT_EQ(commandOutput(QStringLiteral("xdotool"),
                  { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(first->processId()) })
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                  .contains(editor),
        true)
        << "the editor stays on screen";
    keepScreen(QStringLiteral("later-launch-over-an-editor.png"));
}

// A file that is neither a project nor a movie, handed to the first launch or to a later one, is named in an alert;
// once it is dismissed the capture bar is there to act on.
TEST_F(ShellLaunch, AFileThatIsNeitherAProjectNorAMovieIsToldInAnAlert)
{
    const QString notes = m_home.filePath(QStringLiteral("notes.txt"));
    writeFile(notes, "a shopping list");
    QProcess* first = start({ notes });
    const QString alert = waitForTitled(first, QStringLiteral("Cannot Open"));
    ASSERT_FALSE(alert.isEmpty()) << "the first launch shows an alert";
    keepScreen(QStringLiteral("launch-with-a-text-file.png"));
    EXPECT_TRUE(windowOfSize(kBarSize).isEmpty()) << "the bar waits for the alert";
    EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), alert,
        QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_FALSE(waitForWindow(kBarSize).isEmpty()) << "the capture bar shows once the alert is dismissed";

    // Handed to the running Tavrin by a later launch, with a file that is missing: one alert names both.
    QProcess* later = start({ notes, m_home.filePath(QStringLiteral("gone.pdf")) });
    ASSERT_TRUE(later->waitForFinished(30000));
    EXPECT_EQ(later->exitCode(), 0);
    m_tavrin = first;
    const QString second = waitForTitled(first, QStringLiteral("Cannot Open"));
    ASSERT_FALSE(second.isEmpty()) << "the running Tavrin shows an alert";
    keepScreen(QStringLiteral("later-launch-with-two-files.png"));
    EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), second,
        QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_FALSE(waitForWindow(kBarSize).isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);
}

// Names that read as markup, handed to the running Tavrin by later launches: each alert shows the name as it stands
// and fits the screen, nothing reads the named pipe a name points a picture at, Tavrin answers each next launch, and
// SIGTERM still ends it.
TEST_F(ShellLaunch, HandedNamesThatReadAsMarkupAreShownAsTheyStand)
{
    const HostileNames hostile(m_home.path());
    QProcess* first = start({});
    ASSERT_FALSE(waitForWindow(kBarSize).isEmpty()) << "the capture bar shows";
    int n = 0;
    for (const HostileNames::Name& c : hostile.names()) {
        SCOPED_TRACE(c.label);
        const QString file = m_home.filePath(c.name + QStringLiteral(".txt"));
        writeFile(file, "a shopping list");
        QProcess* later = start({ file });
        ASSERT_TRUE(later->waitForFinished(30000));
        EXPECT_EQ(later->exitCode(), 0);
        m_tavrin = first;
        const QString alert = waitForTitled(first, QStringLiteral("Cannot Open"));
        ASSERT_FALSE(alert.isEmpty()) << "the running Tavrin shows an alert";
        keepScreen(QStringLiteral("later-launch-markup-name-%1.png").arg(++n));
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(frameOf(alert))) << geometryOf(alert).toStdString();
        EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), alert,
            QStringLiteral("key"), QStringLiteral("Return") }));
        EXPECT_FALSE(waitForWindow(kBarSize).isEmpty()) << "the capture bar shows once the alert is dismissed";
    }
    EXPECT_FALSE(hostile.pipeOpened()) << "a picture was read from the named pipe";
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(30000)) << "SIGTERM ends Tavrin";
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
}

// A thousand files it cannot open: the alert names the first three and counts the rest, so that all of it, its OK
// button too, stays on the screen.
TEST_F(ShellLaunch, AThousandFilesItCannotOpenAreCountedInAnAlertThatFitsTheScreen)
{
    QStringList files;
    for (int i = 1; i <= 1000; ++i) {
        files << m_home.filePath(QStringLiteral("notes-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        writeFile(files.back(), "a shopping list");
    }
    QProcess* first = start(files);
    const QString alert = waitForTitled(first, QStringLiteral("Cannot Open"));
    ASSERT_FALSE(alert.isEmpty()) << "the launch shows an alert";
    keepScreen(QStringLiteral("launch-with-a-thousand-text-files.png"));
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(frameOf(alert))) << geometryOf(alert).toStdString();
    // Its OK button, at the bottom of the window, takes the key: dismissed, the capture bar comes.
    EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), alert,
        QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_FALSE(waitForWindow(kBarSize).isEmpty());
}

// A project opened is noted in the desktop's recently used list, beside another program's entry, which stays. A list
// that is damaged is left byte for byte as it was, and the project still opens.
TEST_F(ShellLaunch, AnOpenedProjectJoinsTheDesktopsRecentlyUsedList)
{
    const QString list = m_home.filePath(QStringLiteral(".local/share/recently-used.xbel"));
    const QByteArray others(kOtherProgramsRecentlyUsed);
    writeFile(list, others);
    QTemporaryDir recordings;
    const QString bundle = makeBundle(recordings.path(), QStringLiteral("Demo 100% done")).url;
    QProcess* first = start({ QStringLiteral("--open"), bundle });
    QByteArray log;
    const auto logged = [&](const char* line) { return waitForLogged(first, log, line); };
    ASSERT_TRUE(logged("opened editor for Demo 100% done")) << log.toStdString();
    // The list is written on a thread of its own after the editor opened.
    QFile written(list);
    QByteArray after;
    waitFor([&] {
        if (!written.open(QIODevice::ReadOnly))
            return false;
        after = written.readAll();
        written.close();
        return after.contains("name=\"Tavrin\"");
    });
    EXPECT_TRUE(after.contains("href=\"file:///home/ada/Notes%20%26%20ideas.txt\"")) << after.toStdString();
    EXPECT_TRUE(after.contains("name=\"Notes\"")) << after.toStdString();
    EXPECT_TRUE(after.contains("href=\"" + QUrl::fromLocalFile(bundle).toEncoded() + "\"")) << after.toStdString();
    EXPECT_TRUE(after.contains("name=\"Tavrin\"")) << after.toStdString();

    // Damaged (cut off): the next project opened leaves it as it is.
    const QByteArray damaged = others.left(others.size() - 40);
    writeFile(list, damaged);
    const QString other = makeBundle(recordings.path(), QStringLiteral("Other")).url;
    QProcess* later = start({ QStringLiteral("--open"), other });
    ASSERT_TRUE(later->waitForFinished(30000));
    ASSERT_TRUE(logged("opened editor for Other")) << log.toStdString();
    EXPECT_TRUE(logged("Left the recently used list")) << log.toStdString();
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), damaged);
}
