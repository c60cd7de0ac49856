#pragma once

#include "App/AppDelegate.h"
#include "App/Desktop/OwnFolders.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/SingleInstance.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

// The application's own dialogs, shown as a person sees them; an open panel answered with the files the test chose.
class ChoosingWindowPrompter : public WindowPrompter {
public:
    ChoosingWindowPrompter() { Prompter::install(this); }
    ~ChoosingWindowPrompter() override { Prompter::install(nullptr); }

    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        ++asked;
        answer(chosen);
    }

    std::optional<QStringList> chosen;
    int asked = 0; // open panels asked for
};

// Tavrin's application in this process, in a home and a runtime folder of the test's own, its notice of hot keys
// taken by other programs already shown; its open panels answered with the files the test chose.
class AppInProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_runtime.isValid());
        m_folders = std::make_unique<OwnFolders>(m_home);
        m_instance = std::make_unique<SingleInstance>(socket());
        ASSERT_EQ(m_instance->claim({ QStringLiteral("tavrin") }, m_home.path()), SingleInstance::Role::running);
        m_preferences = std::make_unique<Preferences>(m_home.filePath(QStringLiteral("settings.ini")));
        QSettings(m_preferences->fileName(), QSettings::IniFormat)
            .setValue(QStringLiteral("shortcuts.takenNoticeShown"), true);
        app = std::make_unique<AppDelegate>(*m_preferences, *m_instance);
    }
    void TearDown() override
    {
        app.reset();
        m_preferences.reset();
        m_instance.reset();
        m_folders.reset();
    }

    // Launches Tavrin's program again with a file, as a person does from a file manager: it hands the file to this
    // application. Waits until the launch has ended.
    bool launchAgainWith(const QString& file)
    {
        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        launch.setProcessEnvironment(environment);
        launch.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavrin"), { file });
        // The launch waits for this application's answer, which comes through its event loop.
        return waitTurningEvents([&] { return launch.state() == QProcess::NotRunning; }, 60)
            && launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0;
    }

    // Where the application listens for later launches.
    QString socket() const { return QDir(m_runtime.path()).filePath(QStringLiteral("app.tavrin.instance")); }

    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    std::unique_ptr<OwnFolders> m_folders;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<Preferences> m_preferences;
    ChoosingWindowPrompter prompter;
    std::unique_ptr<AppDelegate> app;
};

} // namespace tavrin::test
