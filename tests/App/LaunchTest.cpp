#include "App/AppDelegate.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;

// A tour wins over --open and skips the recovery claim; only a normal launch claims auto-saved work, and it
// opens the requested project instead of showing the capture bar.
TEST(LaunchPlan, FollowsTheLaunchRequest)
{
    using Tour = LaunchPlan::Tour;
    const QString project = QStringLiteral("/m/Demo.tavrin");
    const QString shots = QStringLiteral("/tmp/shots");
    struct Case {
        const char* name;
        LaunchRequest request;
        LaunchPlan plan;
    };
    const Case cases[] = {
        { "plain launch", {}, { Tour::none, std::nullopt, true, std::nullopt, true } },
        { "--open", { project, std::nullopt, std::nullopt }, { Tour::none, std::nullopt, true, project, false } },
        { "--screenshots wins over --open", { project, shots, std::nullopt },
            { Tour::screenshots, shots, false, std::nullopt, false } },
        { "--screenshot-mode-tour wins over --open", { project, std::nullopt, shots },
            { Tour::screenshotMode, shots, false, std::nullopt, false } },
        { "--screenshots wins over --screenshot-mode-tour", { std::nullopt, shots, QStringLiteral("/other") },
            { Tour::screenshots, shots, false, std::nullopt, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LaunchPlan::from(c.request), c.plan);
    }
}

// Files handed over: bundles by their exact extension, in order; movies by their content; the rest set apart.
TEST(HandedFiles, SortsBundlesAndMoviesAndFindsThemInArguments)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    // The smallest thing a content sniffer calls a movie: an ISO media file's first box.
    const QByteArray movieBox = QByteArray::fromHex("00000018667479706d703432000000006d7034316d703432");
    test::writeFile(dir.filePath("clip.bin"), movieBox);
    test::writeFile(dir.filePath("notes.txt"), "hello");
    const QStringList paths = { dir.filePath("notes.txt"), dir.filePath("B.tavrin"), dir.filePath("clip.bin"),
        dir.filePath("A.TAVRIN"), dir.filePath("A.tavrin") };
    const HandedFiles files = HandedFiles::sort(paths);
    EXPECT_EQ(files.projects, (QStringList { dir.filePath("B.tavrin"), dir.filePath("A.tavrin") }));
    EXPECT_EQ(files.movies, QStringList { dir.filePath("clip.bin") });
    EXPECT_EQ(files.others, (QStringList { dir.filePath("notes.txt"), dir.filePath("A.TAVRIN") }));

    EXPECT_EQ(HandedFiles::inArguments(
                  { "tavrin", "--open", "x.tavrin", "a.mov", "--screenshots", "s", "/b.tavrin", "--unknown" },
                  QStringLiteral("/work")),
        (QStringList { "/work/a.mov", "/b.tavrin" }));
}
