/*
 * Runs the picture dump from the command line to the exit status. run() wraps render(), which
 * empties the output folder, makes the scratch folder, builds one Context and passes it to the
 * sections in the order given, so what one section changes there the next one sees. A failure
 * travels as an exception from SelfTest::fail to run(), which prints it and returns 1; a text left
 * in the context waits until the last section is done. turnEventLoop and waitFor let a section
 * wait while the main thread's events go on.
 */
#include "SelfTest/UIPreviewDump.h"

#include "Render/RenderEngine.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestFixture.h"
#include "Support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace tavrin::UIPreviewDump {

namespace {

constexpr int sliceMs = 20;

// Everything in a folder, hidden entries included.
QStringList entriesOf(const QString& folder)
{
    // Hidden is needed because the marker's own name starts with a dot, and a folder of hidden
    // files must not pass for an empty one. Without NoDotAndDotDot the emptying loop would reach
    // the folder itself and its parent.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void writeMarker(const QString& folder)
{
    QSaveFile file(QDir(folder).filePath(QLatin1String(marker)));
    // QSaveFile puts the file in place only at commit(), so a failure at one of these steps leaves
    // no half-written marker.
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write("This folder holds the pictures of the last `tavrin --uitest` run.\n"
                      "The next run empties it and writes them again.\n")
            > 0
        && file.commit();
    if (!written)
        SelfTest::fail(QStringLiteral("could not write ") + QDir(folder).filePath(QLatin1String(marker)));
}

} // namespace

QString Context::file(const QString& name) const
{
    return QDir(output).filePath(name);
}

QString outputFolder(const QStringList& arguments, const QString& workingDirectory)
{
    const qsizetype flag = arguments.indexOf(QStringLiteral("--uitest"));
    // With /home/u as the working directory, "../pics" becomes "/home/pics"; an absolute argument
    // keeps its place. A folder whose name begins with "-" has to be given as "./-name".
    if (flag >= 0 && flag + 1 < arguments.size() && !arguments.at(flag + 1).startsWith(QLatin1Char('-')))
        return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(arguments.at(flag + 1)));
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        desktop = QDir::home().filePath(QStringLiteral("Desktop"));
    return QDir(desktop).filePath(QLatin1String(folderName));
}

void prepareOutputFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // exists() follows a link and is false for a dangling one, so the link itself is asked about
    // first.
    if (info.isSymLink() || info.exists()) {
        // Only a real folder is ever emptied: a link's target, or a file, belongs to someone else.
        const QFileInfo ownMarker(QDir(folder).filePath(QLatin1String(marker)));
        const bool ours = !info.isSymLink() && info.isDir()
            && (entriesOf(folder).isEmpty() || (ownMarker.isFile() && !ownMarker.isSymLink()));
        if (!ours)
            SelfTest::fail(folder + QStringLiteral(" is not empty and was not made by the UI dump"));
        for (const QString& entry : entriesOf(folder))
            SelfTest::removeEntry(QDir(folder).filePath(entry));
    }
    if (!QDir().mkpath(folder))
        SelfTest::fail(QStringLiteral("could not create ") + folder);
    writeMarker(folder);
}

void turnEventLoop(double seconds)
{
    // Rounds to the nearest whole slice, at least one: 0.1 s gives 5 slices, 0.05 s gives 3, and 0
    // s still turns the loop for one slice.
    const int slices = std::max(1, int(seconds * 1000 / sliceMs + 0.5));
    for (int i = 0; i < slices; ++i) {
        QEventLoop loop;
        QTimer::singleShot(sliceMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool waitFor(const std::function<bool()>& ready, int tries, double pause)
{
    for (int i = 0; i < tries; ++i) {
        if (ready())
            return true;
        turnEventLoop(pause);
    }
    // The last pause may have been the one that helped, hence one more look: ready() can run tries
    // + 1 times, and with tries 0 it is asked once without waiting.
    return ready();
}

QLinearGradient backdrop(const QRectF& area)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.29f, 0.15f, 0.79f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.04f, 0.16f, 0.66f));
    gradient.setColorAt(1, QColor::fromRgbF(0.44f, 0.56f, 0.85f));
    return gradient;
}

namespace {

QString s_runningScratch; // the scratch folder of the run in progress; empty while there is none

void render(const QStringList& arguments, const std::vector<Section>& sections,
    const std::function<void(const QString&)>& isolate)
{
    const QString temporary = TemporaryFolder::usable();
    const QString output = outputFolder(arguments, QDir::currentPath());
    prepareOutputFolder(output);

    const QString scratch = QDir(temporary).filePath(
        QLatin1String(scratchPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Noted before the folder is made, so that an interrupted run finds the path as soon as there
    // is something to remove.
    s_runningScratch = scratch;
    // Runs on a normal return and on an exception alike. The context is declared later and so is
    // destroyed first, before the scratch folder goes.
    const auto cleanUp = qScopeGuard([&] {
        SelfTest::removeEntry(scratch);
        s_runningScratch.clear();
    });
    if (!QDir().mkpath(scratch))
        SelfTest::fail(QStringLiteral("could not create ") + scratch);
    isolate(scratch);

    Context context { output, scratch, SelfTest::makeFixture(scratch), RenderEngine::shared() };
    if (!context.compositor)
        SelfTest::fail(QStringLiteral("no GPU compositor"));

    for (const Section& section : sections) {
        QCoreApplication::processEvents();
        section.body(context);
    }
    if (!context.failure.isEmpty())
        SelfTest::fail(context.failure);
    SelfTest::printLine(QStringLiteral("✅ rendered UI to ") + output);
}

} // namespace

void removeRunningScratch()
{
    if (!s_runningScratch.isEmpty())
        SelfTest::removeEntry(s_runningScratch);
}

int run(const QStringList& arguments, const std::vector<Section>& sections,
    const std::function<void(const QString& scratch)>& isolate)
{
    try {
        render(arguments, sections, isolate);
    } catch (const Error& error) {
        SelfTest::printLine(QStringLiteral("❌ ") + error.message());
        return 1;
    } catch (const std::exception& error) {
        SelfTest::printLine(QStringLiteral("❌ ") + QString::fromLocal8Bit(error.what()));
        return 1;
    }
    return 0;
}

} // namespace tavrin::UIPreviewDump
