// Where the window manager stacks the refusals of files handed to Tavrin at launch and by later launches, next to the
// editors of the movies handed with them.
#include "ShellLaunch.h"

#include "Platform/X11/ScreenGrabber.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class LaunchRefusalStacking : public ShellLaunch {
protected:
    void SetUp() override
    {
        ShellLaunch::SetUp();
        ASSERT_TRUE(m_server.startWindowManager());
    }

    // The shown window of the first Tavrin titled exactly title that the window manager keeps (not a toast), leaving
    // out the capture bar; empty while none is.
    QString shownTitled(const QString& title) const
    {
        const QStringList managed = frontToBack();
        const auto nameOf = [](const QString& window) {
            return commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), window }).trimmed();
        };
        for (const QString& window : commandOutput(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(m_first->processId()) })
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (managed.contains(window) && nameOf(window) == title
                && !geometryOf(window).contains(QLatin1String(kBarSize)))
                return window;
        return {};
    }

    // Whether each window in the list is listed and stacked above the next.
    static bool stackedInOrder(const QStringList& frontFirst)
    {
        const QStringList stacked = frontToBack();
        qsizetype above = -1;
        for (const QString& window : frontFirst) {
            const qsizetype at = stacked.indexOf(window);
            if (at <= above)
                return false;
            above = at;
        }
        return true;
    }

    QProcess* m_first = nullptr;
    QByteArray m_log;
};

} // namespace

// Files it cannot open handed with movies, at the first launch and to the running Tavrin: each refusal stands in front
// of every editor, once the movie's editor has opened and drawn its first frame, and the movie's new editor is above
// the older ones. Refusals that come together show one after the other.
TEST_F(LaunchRefusalStacking, ARefusalStandsInFrontOfTheEditorsOfTheMoviesHandedWithIt)
{
    const QString notes = m_home.filePath(QStringLiteral("notes.txt"));
    writeFile(notes, "a shopping list");
    const QString broken = m_home.filePath(QStringLiteral("Broken.tavrin"));
    ASSERT_TRUE(QDir().mkpath(broken));
    const auto movie = [&](const char* name) {
        const QString path = m_home.filePath(QString::fromLatin1(name) + QStringLiteral(".mov"));
        writeMovie(path, { .frameCount = 20, .fps = 10 });
        return path;
    };
    const struct {
        const char* name;
        QStringList arguments;
        const char* editor; // the movie's new editor
        QStringList alerts; // the titles of the refusals, in the order they come
    } launches[] = {
        { "the first launch", { QStringLiteral("--open"), broken, movie("Talk"), notes }, "Talk",
            { QStringLiteral("Tavrin"), QStringLiteral("Cannot Open") } },
        { "a later launch", { movie("Second"), notes }, "Second", { QStringLiteral("Cannot Open") } },
        { "a later launch with a project that cannot be read", { broken, movie("Third") }, "Third",
            { QStringLiteral("Tavrin") } },
    };
    QStringList editors; // newest first
    int shot = 0;
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.name);
        QProcess* tavrin = start(launch.arguments);
        if (!m_first)
            m_first = tavrin;
        else {
            ASSERT_TRUE(tavrin->waitForFinished(30000));
            EXPECT_EQ(tavrin->exitCode(), 0);
        }
        QString editor;
        ASSERT_TRUE(waitFor([&] { return !(editor = shownTitled(QLatin1String(launch.editor))).isEmpty(); }, 60))
            << "the movie's editor shows";
        editors.prepend(editor);
        ASSERT_TRUE(waitForLogLines(m_first, m_log, "the preview drew its first frame", int(editors.size())))
            << m_log.toStdString();
        for (const QString& title : launch.alerts) {
            SCOPED_TRACE(title.toStdString());
            QString alert;
            ASSERT_TRUE(waitFor([&] { return !(alert = shownTitled(title)).isEmpty(); }, 60)) << "the refusal shows";
            EXPECT_TRUE(waitFor([&] { return stackedInOrder(QStringList { alert } + editors); }, 20))
                << "the refusal in front of the new editor, the new editor in front of the older ones: "
                << frontToBack().join(QLatin1Char(' ')).toStdString() << " for " << alert.toStdString() << " "
                << editors.join(QLatin1Char(' ')).toStdString();
            keepWholeScreen(QStringLiteral("launch-refusal-stacking-%1.png").arg(++shot));
            EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), alert,
                QStringLiteral("key"), QStringLiteral("Return") }));
            EXPECT_TRUE(waitFor([&] { return shownTitled(title).isEmpty(); }, 20)) << "Return answers the refusal";
        }
        EXPECT_TRUE(stackedInOrder(editors)) << "the editors stay as they were";
    }
    EXPECT_EQ(m_first->state(), QProcess::Running);
}
