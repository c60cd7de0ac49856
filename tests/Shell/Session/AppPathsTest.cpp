/*
 * Checks, against scratch folders and the environment of the test process itself, how the
 * application chooses the folders it keeps its data in. The tests cover the renaming of a former
 * data folder, the choice between the home named by an environment variable and that of the
 * account, and the paths Qt derives once a home is settled. The last test unsets HOME and the XDG
 * variables for the whole process and puts them back at its end.
 */
#include "Shell/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tavrin;

TEST(AppPaths, MovesTheFormerFolderOnlyWhenItAloneExists)
{
    // The marker's text tells a moved folder from a new one: "former" found inside Tavrin proves
    // the contents came along, and "current" proves that an existing folder was not overwritten.
    struct Case {
        const char* name;
        bool former;
        bool current;
        bool expectFormerAfter;
        bool expectCurrentAfter;
        const char* expectedMarkerInCurrent;
    };
    const Case cases[] = {
        {"only the former exists", true, false, false, true, "former"},
        {"both exist", true, true, true, true, "current"},
        {"neither exists", false, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QDir dir(home.path());
        // An ASSERT in here returns from the lambda alone, so after a failed set-up the case still
        // runs on. The file is closed, and so flushed, when the lambda ends, before anything is
        // moved.
        auto makeFolder = [&](const char* name, const char* marker) {
            ASSERT_TRUE(dir.mkpath(QLatin1String(name)));
            QFile file(dir.filePath(QLatin1String(name) + QLatin1String("/marker")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(marker);
        };
        if (c.former)
            makeFolder("Orvel", "former");
        if (c.current)
            makeFolder("Tavrin", "current");

        const QString support = AppPaths::resolveSupport(home.path());
        // The path is given even when neither folder exists; the checks below show that it is not
        // created then.
        EXPECT_EQ(support, dir.filePath(QStringLiteral("Tavrin")));
        EXPECT_EQ(dir.exists(QStringLiteral("Orvel")), c.expectFormerAfter);
        EXPECT_EQ(dir.exists(QStringLiteral("Tavrin")), c.expectCurrentAfter);
        if (c.expectedMarkerInCurrent) {
            QFile marker(dir.filePath(QStringLiteral("Tavrin/marker")));
            ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
            EXPECT_EQ(marker.readAll(), QByteArray(c.expectedMarkerInCurrent));
        }
    }
}

TEST(AppPaths, HomeFolderIsNeverTheRoot)
{
    // The variable wins if it is absolute and, once cleaned, not the root: "//./" cleans to "/",
    // so the account's folder is taken.
    const struct {
        const char* name;
        QString variable;
        QString account;
        std::optional<QString> expected;
    } cases[] = {
        {"HOME set", "/home/ana", "/home/other", QStringLiteral("/home/ana")},
        {"HOME unset", "", "/home/ana", QStringLiteral("/home/ana")},
        {"HOME is the root", "/", "/home/ana", QStringLiteral("/home/ana")},
        {"HOME is the root, spelt otherwise", "//./", "/home/ana", QStringLiteral("/home/ana")},
        {"HOME relative", "ana", "/home/ana", QStringLiteral("/home/ana")},
        {"HOME cleaned", "/home/ana/", "", QStringLiteral("/home/ana")},
        {"neither", "", "", std::nullopt},
        {"both the root", "/", "/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppPaths::homeFolder(c.variable, c.account), c.expected);
    }
}

// With HOME unset, Qt would put every folder it derives from the home at the root of the file system.
TEST(AppPaths, WithoutHomeNoFolderLiesAtTheRoot)
{
    const char* const variables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : variables) {
        // An unset variable is kept apart from one set to nothing, because the loop at the end
        // must unset the first and assign the second.
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }

    ASSERT_TRUE(AppPaths::settleHome()); // the account of the test has a home
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_NE(QDir::cleanPath(home), QDir::rootPath());
    for (const auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
                                QStandardPaths::DesktopLocation, QStandardPaths::MoviesLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        SCOPED_TRACE(path.toStdString());
        // The added slash keeps a sibling from passing: /home/ana2 starts with /home/ana but does
        // not lie in it.
        EXPECT_TRUE(path.startsWith(home + QLatin1Char('/')));
    }

    for (size_t i = 0; i < std::size(variables); ++i) {
        if (saved[i])
            qputenv(variables[i], *saved[i]);
        else
            qunsetenv(variables[i]);
    }
}
