#pragma once

#include "App/AppDelegate.h"
#include "App/Desktop/OwnFolders.h"
#include "Shell/Preferences.h"
#include "Shell/SingleInstance.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace tavrin::test {

// Tavrin's application in this process, in a home and a runtime folder of its own: the user's folders point at the
// home while it lives, it holds the instance socket of the runtime folder (claimed tells whether it could), and its
// preferences are a file in the home, the notice about taken shortcuts already shown.
struct OwnApplication {
    OwnApplication()
        : instance(QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")))
        , claimed(instance.claim({ QStringLiteral("tavrin") }, home.path()) == SingleInstance::Role::running)
        , preferences(preferencesFile(home))
        , app(preferences, instance)
    {
    }

    static QString preferencesFile(const QTemporaryDir& home)
    {
        const QString file = home.filePath(QStringLiteral("settings.ini"));
        QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("shortcuts.takenNoticeShown"), true);
        return file;
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    OwnFolders folders { home };
    SingleInstance instance;
    bool claimed;
    Preferences preferences;
    AppDelegate app;
};

} // namespace tavrin::test
