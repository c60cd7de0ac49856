/*
 * Checks how the recordings folder preference is kept in an INI settings file inside a temporary
 * directory. The first test writes through one Preferences object and reads back through another
 * or through a bare QSettings, counting change signals on the way. The second writes the file by
 * hand and expects unusable values to read as no folder.
 */
#include "App/Preferences.h"
#include "Project/RecordingProject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(Preferences, RecordingsDirectoryRoundTripsThroughTheSettingsFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The config subfolder does not exist yet, so the first write has to create it as well.
    const QString file = QDir(folder.path()).filePath(QStringLiteral("config/Tavrin.conf"));

    EXPECT_FALSE(Preferences(file).recordingsDirectory()); // no file yet: the default folder
    EXPECT_EQ(Preferences(file).recordingsFolder(), RecordingProject::defaultDirectory());

    // The second path holds characters the INI syntax gives a meaning to, such as comma,
    // semicolon, equals sign and quotes, so it survives only if escaped.
    for (const char* path : {"/home/ann/Videos/Screen casts", "/mnt/a, b; c=d #1/\u00e9t\u00e9 \"q\" [x]"}) {
        SCOPED_TRACE(path);
        const QString value = QString::fromUtf8(path);
        {
            Preferences preferences(file);
            int changes = 0;
            QObject::connect(&preferences, &Preferences::recordingsDirectoryChanged, [&] { ++changes; });
            preferences.setRecordingsDirectory(value);
            preferences.setRecordingsDirectory(value); // unchanged: written again, no signal
            EXPECT_EQ(changes, 1);
        }
        const Preferences reread(file);
        EXPECT_EQ(reread.recordingsDirectory(), value);
        EXPECT_EQ(reread.recordingsFolder(), value);
    }

    {
        Preferences preferences(file);
        int changes = 0;
        QObject::connect(&preferences, &Preferences::recordingsDirectoryChanged, [&] { ++changes; });
        preferences.setRecordingsDirectory(std::nullopt);
        preferences.setRecordingsDirectory(QString()); // an empty path is no folder
        // The second path is still stored here: nullopt clears it and signals once, then the empty
        // string finds nothing left to change.
        EXPECT_EQ(changes, 1);
    }
    EXPECT_FALSE(QSettings(file, QSettings::IniFormat).contains(QStringLiteral("recordingsDirectory")));
    EXPECT_FALSE(Preferences(file).recordingsDirectory());

    // Writing an unchanged value still stores it (the key was removed behind the object's back).
    Preferences preferences(file);
    preferences.setRecordingsDirectory(QStringLiteral("/srv/rec"));
    QSettings(file, QSettings::IniFormat).remove(QStringLiteral("recordingsDirectory"));
    preferences.setRecordingsDirectory(QStringLiteral("/srv/rec"));
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("recordingsDirectory")),
              QStringLiteral("/srv/rec"));
}

TEST(Preferences, StoredValuesThatAreNoPathReadAsAbsent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = QDir(folder.path()).filePath(QStringLiteral("Tavrin.conf"));
    for (const char* line : {"recordingsDirectory=", "recordingsDirectory=a, b"}) {
        SCOPED_TRACE(line);
        QFile ini(file);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // QSettings keeps keys without a group under [General]; it parses the unquoted comma in
        // "a, b" as a list of two strings, not one path.
        ini.write(QByteArray("[General]\n") + line + "\n");
        ini.close();
        EXPECT_FALSE(Preferences(file).recordingsDirectory());
    }
}
