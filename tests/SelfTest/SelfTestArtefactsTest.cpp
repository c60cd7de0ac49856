/*
 * Tests how the self-test's results are copied from its workspace to the artefact folder. Each
 * case starts from a complete workspace, spoils one thing in it or at the destination, and
 * compares the text of the failure that saveArtefacts throws. The case that spoils nothing also
 * checks that each artefact, the project bundle and the marker file arrive.
 */
#include "SelfTest/SelfTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;

namespace {

// Makes the missing parent folders first, so callers can name nested paths. The ASSERT leaves this
// helper only; the test goes on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// What saveArtefacts threw, or "(no error)".
QString failureOf(const std::function<void()>& call)
{
    // Only a TestFailure counts as the answer. Any other exception leaves this function and fails
    // the test, so a wrong error type is not mistaken for a wrong text.
    try {
        call();
    } catch (const SelfTest::TestFailure& failure) {
        return failure.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// Artefacts that could not be saved fail the run, a missing one too: every check of a passing run writes its own.
TEST(SelfTestArtefacts, AnArtefactThatCannotBeSavedFailsTheRun)
{
    const struct {
        const char* name;
        std::function<void(const QString& workspace, const QString& desktop)> prepare;
        QString failure; // "%1" is the artefact folder
    } cases[] = {
        { "saved", [](const QString&, const QString&) {}, QStringLiteral("(no error)") },
        { "the desktop is a file",
            [](const QString&, const QString& desktop) { writeFile(desktop, "a file where the desktop folder goes"); },
            QStringLiteral("the artefacts could not be saved: could not create %1") },
        { "an artefact cannot be copied",
            [](const QString& workspace, const QString&) {
                // A folder takes the file's place: the name still exists in the workspace, but it
                // cannot be copied as a file. The next case covers a name that is not there at
                // all.
                QFile::remove(workspace + QStringLiteral("/out.gif"));
                QDir().mkpath(workspace + QStringLiteral("/out.gif"));
            },
            QStringLiteral("the artefacts could not be saved: could not copy out.gif into %1") },
        { "an artefact is missing",
            [](const QString& workspace, const QString&) { QFile::remove(workspace + QStringLiteral("/canvas.png")); },
            QStringLiteral("the artefacts could not be saved: could not copy canvas.png into %1") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString workspace = root.filePath(QStringLiteral("workspace"));
        const QString bundle = workspace + QStringLiteral("/Synthetic.tavrin");
        const QString desktop = root.filePath(QStringLiteral("Desktop"));
        const QString folder = desktop + QStringLiteral("/tavrin-selftest");
        // Each file holds its own name as its content.
        for (const char* name : { "frame.png", "out.mp4", "out.gif", "canvas.png" })
            writeFile(workspace + QLatin1Char('/') + QLatin1String(name), name);
        writeFile(bundle + QStringLiteral("/project.json"), "{}");
        // Runs after the workspace is complete and before the save, so the one thing it spoils is
        // the only reason the save can fail.
        c.prepare(workspace, desktop);

        // The folder is known only once the temporary root exists, so it is filled in here.
        // QString::arg warns when a text has no placeholder, which "(no error)" has not.
        EXPECT_EQ(failureOf([&] { SelfTest::saveArtefacts(workspace, bundle, folder); }),
            c.failure.contains(QStringLiteral("%1")) ? c.failure.arg(folder) : c.failure);
        if (c.failure == QStringLiteral("(no error)")) {
            for (const char* name :
                { "frame.png", "out.mp4", "out.gif", "canvas.png", "Synthetic.tavrin/project.json",
                    SelfTest::artefactMarker })
                EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).isFile()) << name;
        }
    }
}
