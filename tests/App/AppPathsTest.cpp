/*
 * Runs AppPaths::resolveSupport on real folders in a temporary home and checks the path it
 * returns, which folders remain and whose contents they hold.
 */
#include "App/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(AppPaths, MovesTheFormerFolderOnlyWhenItAloneExists)
{
    struct Case {
        const char* name;
        bool former;
        bool current;
        bool expectFormerAfter;
        bool expectCurrentAfter;
        const char* expectedMarkerInCurrent;
    };
    // With both folders present neither may be touched: "current" must still be read from Tavrin,
    // so the former one was not moved over it.
    const Case cases[] = {
        {"only the former exists", true, false, false, true, "former"},
        {"both exist", true, true, true, true, "current"},
        {"neither exists", false, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each row keeps one row's folders from deciding the next.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QDir dir(home.path());
        // The marker's text records which folder it was made in, so it still tells the origin
        // after a move.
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
        // The same path is expected in each row, even where neither folder exists and none may be
        // created.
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
