// The UI dump's parts on their own, in this process: its output folder, the picture writer, the shortcut check,
// the isolation of the shared stores, and the sections that change a setting or wait for a poster.
#include "App/AutomationIsolation.h"
#include "App/ShortcutCheck.h"
#include "App/UIPreviewLiveChecks.h"
#include "App/UIPreviewSections.h"
#include "CaptureBar/CaptureBarModel.h"
#include "Controls/CaptureChip.h"
#include "ExportDialog/QuickExportModel.h"
#include "GifSearch/GifPicker.h"
#include "GifSearch/UnavailableView.h"
#include "Library/RecentCard.h"
#include "Project/Autosave.h"
#include "Project/DefaultRecordingsFolder.h"
#include "Project/RecordingProject.h"
#include "Project/RecordingThumbnails.h"
#include "SelfTest/PreviewWriter.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/UIPreviewDump.h"
#include "Settings/FolderRow.h"
#include "Settings/RecordingSettings.h"
#include "Settings/SettingsWindow.h"
#include "Shell/AppModel.h"
#include "Shell/AppPaths.h"
#include "Shell/Preferences.h"
#include "Support/Json.h"
#include "TestSupport/ChildTest.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/TestFiles.h"
#include "Tours/TourComponents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace tavrin;
using tavrin::test::expectChildPasses;
using tavrin::test::folderEntries;
using tavrin::test::folderState;
using tavrin::test::isChildTest;
using tavrin::test::writeFile;

namespace {

// What the calling thread printed on standard output while `body` ran.
QString printedBy(const std::function<void()>& body)
{
    std::fflush(stdout);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.txt"));
    const int saved = dup(STDOUT_FILENO);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    dup2(fileno(file), STDOUT_FILENO);
    const auto restore = [&] {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        std::fclose(file);
    };
    try {
        body();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    QFile read(path);
    read.open(QIODevice::ReadOnly);
    return QString::fromUtf8(read.readAll());
}

// A widget that names no size at all.
class NoSizeWidget : public QWidget {
public:
    QSize sizeHint() const override { return { -1, -1 }; }
};

// A widget that paints a round, opaque spot in its middle and leaves its corners unpainted, as a floating panel
// with rounded corners does.
class RoundSpot : public QWidget {
public:
    QSize sizeHint() const override { return { 60, 40 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::red);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// Puts an environment variable back as it is now, set or not, when the result goes.
auto environmentRestored(const char* name)
{
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray value = qgetenv(name);
    return qScopeGuard([=] {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    });
}

} // namespace

// Where the pictures go: the argument after the first "--uitest" unless it is a flag, else the desktop folder.
TEST(UiDumpFolder, OutputFolderFollowsTheArgumentAfterTheFlag)
{
    // A home of the test's own, which names no desktop folder of its own: the desktop is ~/Desktop.
    QTemporaryDir home;
    const QByteArray homeBefore = qgetenv("HOME");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", homeBefore);
        if (configBefore.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configBefore);
    });
    const QString desktop = home.filePath(QStringLiteral("Desktop/tavrin-uitest"));
    struct Case {
        const char* name;
        QStringList arguments;
        QString expected;
    };
    const Case cases[] = {
        { "alone", { "tavrin", "--uitest" }, desktop },
        { "with a folder", { "tavrin", "--uitest", "shots" }, "/work/here/shots" },
        { "with an absolute folder", { "tavrin", "--uitest", "/tmp/a/../b" }, "/tmp/b" },
        { "before a flag", { "tavrin", "--uitest", "-x", "shots" }, desktop },
        { "the first of two", { "tavrin", "--uitest", "one", "--uitest", "two" }, "/work/here/one" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UIPreviewDump::outputFolder(c.arguments, QStringLiteral("/work/here")), c.expected);
    }
}

// A folder is emptied and marked only when it is missing, empty or marked by an earlier run (a real folder);
// anything else is refused with every file kept.
TEST(UiDumpFolder, OnlyAnEmptyOrMarkedFolderIsEmptied)
{
    QTemporaryDir scratch;
    const QString elsewhere = scratch.filePath(QStringLiteral("elsewhere"));
    const QByteArray marker = UIPreviewDump::marker;
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> prepare;
        bool accepted;
    };
    const Case cases[] = {
        { "missing", [](const QString&) { }, true },
        { "empty", [](const QString& folder) { QDir().mkpath(folder); }, true },
        { "an earlier run's",
            [&](const QString& folder) {
                writeFile(folder + "/" + marker, "made by the dump");
                writeFile(folder + "/old.png", "old picture");
                writeFile(folder + "/deeper/old.png", "old picture");
            },
            true },
        { "the user's", [](const QString& folder) { writeFile(folder + "/notes.txt", "mine"); }, false },
        { "a link to a marked folder",
            [&](const QString& folder) {
                writeFile(elsewhere + "/" + marker, "made by the dump");
                writeFile(elsewhere + "/keep.png", "mine");
                ASSERT_TRUE(QFile::link(elsewhere, folder));
            },
            false },
        { "a link to an empty folder",
            [&](const QString& folder) {
                QDir().mkpath(elsewhere);
                ASSERT_TRUE(QFile::link(elsewhere, folder));
            },
            false },
        { "a file", [](const QString& folder) { writeFile(folder, "a file"); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = scratch.filePath(QStringLiteral("out"));
        SelfTest::removeEntry(folder);
        SelfTest::removeEntry(elsewhere);
        c.prepare(folder);
        const QStringList before = folderState(scratch.path());
        const QStringList elsewhereBefore = folderState(elsewhere);
        if (c.accepted) {
            UIPreviewDump::prepareOutputFolder(folder);
            EXPECT_EQ(folderEntries(folder), QStringList { QString::fromLatin1(marker) });
            continue;
        }
        try {
            UIPreviewDump::prepareOutputFolder(folder);
            ADD_FAILURE() << "accepted";
        } catch (const SelfTest::TestFailure& failure) {
            EXPECT_EQ(failure.message(), folder + " is not empty and was not made by the UI dump");
        }
        EXPECT_EQ(folderState(scratch.path()), before);
        EXPECT_EQ(folderState(elsewhere), elsewhereBefore);
    }
}

// The writer's picture: the size hint or the size asked for, at least 1 x 1, transparent where the view paints
// nothing, written before its line is printed.
TEST(PreviewWriter, SizesTransparencyAndFailures)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        std::function<QWidget*()> view;
        PreviewHost host;
        QSize expected;
    };
    const auto label = [] {
        auto* text = new QLabel(QStringLiteral("Hello"));
        text->setFixedSize(80, 30);
        return text;
    };
    PreviewHost fixed;
    fixed.size = QSize(292, 900);
    fixed.background = PreviewHost::Background::window;
    PreviewHost padded;
    padded.padding = 20;
    padded.background = PreviewHost::Background::backdrop;
    PreviewHost wide;
    wide.width = 200;
    const Case cases[] = {
        { "no size hint", [] { return new NoSizeWidget; }, {}, QSize(1, 1) },
        { "a fixed host", label, fixed, QSize(292, 900) },
        { "padding", label, padded, QSize(120, 70) },
        { "a width", label, wide, QSize(200, 30) },
        { "the size hint", [] { return new RoundSpot; }, {}, QSize(60, 40) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("x.png"));
        QSize written;
        const QString printed = printedBy([&] { written = writePreview(c.view(), path, c.host); });
        EXPECT_EQ(written, c.expected);
        EXPECT_EQ(printed, QStringLiteral("  ✓ x.png  %1x%2\n").arg(c.expected.width()).arg(c.expected.height()));
        const QImage image(path);
        EXPECT_EQ(image.size(), c.expected);
        if (c.host.background == PreviewHost::Background::backdrop) {
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255) << "the backdrop fills the padding";
        }
    }

    // The spot's corners stay transparent, its middle is opaque.
    const QString spot = folder.filePath(QStringLiteral("spot.png"));
    printedBy([&] { writePreview(new RoundSpot, spot); });
    const QImage image = QImage(spot).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(59, 39)), 0);
    EXPECT_EQ(image.pixel(30, 20), qRgba(255, 0, 0, 255));

    // A folder that is not there: the error names the file, nothing is printed and nothing is written.
    const QString missing = folder.filePath(QStringLiteral("missing/x.png"));
    const QString printed = printedBy([&] {
        try {
            writePreview(new RoundSpot, missing);
            ADD_FAILURE() << "written";
        } catch (const SelfTest::TestFailure& failure) {
            EXPECT_EQ(failure.message(), "could not write x.png");
        }
    });
    EXPECT_EQ(printed, QString());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing"))));
}

// Under a scale factor of 2 the picture has twice the pixels of the view's size: this program again, in a child
// process with QT_SCALE_FACTOR=2, writes a 292 x 900 host.
TEST(PreviewWriter, ScaleFactorTwoDoublesThePixels)
{
    if (const QString child = qEnvironmentVariable("TAVRIN_WRITER_CHILD"); !child.isEmpty()) {
        PreviewHost host;
        host.size = QSize(292, 900);
        host.background = PreviewHost::Background::window;
        writePreview(new QLabel(QStringLiteral("Inspector")), QDir(child).filePath(QStringLiteral("inspector.png")),
            host);
        return;
    }
    QTemporaryDir folder;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRIN_WRITER_CHILD"), folder.path());
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=PreviewWriter.ScaleFactorTwoDoublesThePixels") });
    ASSERT_TRUE(process.waitForFinished(120'000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QStringLiteral("\n  ✓ inspector.png  584x1800\n"))) << output.toStdString();
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("inspector.png"))).size(), QSize(584, 1800));
}

// The shortcut check over the real coder and over coders that break the round trip in the ways a coding can.
TEST(ShortcutCheck, FindsWhatACoderBreaks)
{
    const ShortcutCoder real = ShortcutCoder::json();
    // Leaves out entries whose combination is none: a switched-off action comes back with its default.
    ShortcutCoder dropsNone = real;
    dropsNone.encode = [](const ShortcutSettings& settings) {
        ShortcutSettings kept;
        for (const auto& [action, combo] : settings.overrides)
            if (combo)
                kept.overrides[action] = combo;
        return json::toCompactBytes(kept.toJson());
    };
    // Writes every action, changed or not.
    ShortcutCoder writesAll = real;
    writesAll.encode = [](const ShortcutSettings& settings) {
        ShortcutSettings all = settings;
        for (const ShortcutAction action : shortcutActionValues.cases())
            all.overrides.try_emplace(action, defaultCombo(action));
        return json::toCompactBytes(all.toJson());
    };
    // Loses the override of the recording of an area; the capture bar's default reads differently.
    ShortcutCoder losesOverride = real;
    losesOverride.decode = [](const QByteArray& bytes) {
        ShortcutSettings settings = json::decode<ShortcutSettings>(bytes);
        settings.overrides.erase(ShortcutAction::recordArea);
        return settings;
    };
    // Gives the override to an earlier action as well: the lookup finds that one first.
    ShortcutCoder copiesOverride = real;
    copiesOverride.decode = [](const QByteArray& bytes) {
        ShortcutSettings settings = json::decode<ShortcutSettings>(bytes);
        if (settings.overrides.contains(ShortcutAction::recordArea))
            settings.overrides[ShortcutAction::recordWindow] = settings.overrides[ShortcutAction::recordArea];
        return settings;
    };
    ShortcutCoder fails = real;
    fails.decode = [](const QByteArray&) -> ShortcutSettings { throw JsonError(QStringLiteral("broken")); };

    struct Case {
        const char* name;
        ShortcutCoder coder;
        QStringList failures;
    };
    const Case cases[] = {
        { "the real coder", real, {} },
        { "drops an override of none", dropsNone, { "switched-off shortcut came back" } },
        { "writes untouched actions", writesAll, { "untouched action not default" } },
        { "loses an override", losesOverride, { "override lost", "conflict not found" } },
        { "copies an override to an earlier action", copiesOverride, { "conflict not found" } },
        { "fails the round trip", fails, { "did not round-trip" } },
    };
    QTemporaryDir desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkShortcuts(c.coder, desktop.path()), c.failures);
    }
}

// The desktop steps go through the application's own detection of the desktop's screenshot keys: a GNOME settings
// tool that reads nothing, or reads the key whatever the settings say, is caught. The check writes only in its
// folder and puts back the environment it changed.
TEST(ShortcutCheck, DrivesTheDesktopsRealDetection)
{
    QTemporaryDir tools;
    const auto tool = [&](const char* name, const QByteArray& script) {
        const QString path = tools.filePath(QLatin1String(name) + QStringLiteral("/gsettings"));
        test::writeFile(path, "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QFileInfo(path).path();
    };
    struct Case {
        const char* name;
        QString toolFolder; // put first on PATH; none: the real tools
        QStringList failures;
    };
    const Case cases[] = {
        { "the real tools", {}, {} },
        { "a settings tool that reads nothing", tool("fails", "exit 1\n"),
            { "Ctrl+Shift+4 not seen as GNOME's screenshot key" } },
        { "a settings tool that always reads the key", tool("always", "echo \"['<Primary><Shift>4']\"\n"),
            { "Ctrl+Shift+4 still seen as KDE's once switched off",
                "Ctrl+Shift+4 still seen as GNOME's once switched off" } },
    };
    const QByteArray path = qgetenv("PATH");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("PATH", c.toolFolder.isEmpty() ? path : QFile::encodeName(c.toolFolder) + ':' + path);
        qputenv("XDG_CONFIG_HOME", "/nonexistent/config");
        qunsetenv("GSETTINGS_BACKEND");
        QTemporaryDir folder;
        EXPECT_EQ(checkShortcuts(ShortcutCoder::json(), folder.filePath(QStringLiteral("desktop"))), c.failures);
        EXPECT_EQ(qgetenv("XDG_CONFIG_HOME"), QByteArray("/nonexistent/config"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("GSETTINGS_BACKEND"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("GSETTINGS_SCHEMA_DIR"));
        EXPECT_EQ(test::folderEntries(folder.path()), QStringList { QStringLiteral("desktop") });
    }
}

// The dump's line: the pass line, or one message of the misses joined by "; " (here a coding that reads settings
// without changes with another capture-bar key, and loses the name of an override's key).
TEST(ShortcutCheck, TheDumpPrintsThePassOrFailsWithTheMissesJoined)
{
    QTemporaryDir desktop;
    const QString printed
        = printedBy([&] { UIPreviewSections::shortcutCheck(ShortcutCoder::json(), desktop.path()); });
    EXPECT_EQ(printed, "  ✓ shortcuts: defaults, override, off, reset, round-trip, desktop screenshot keys\n");

    ShortcutCoder coder = ShortcutCoder::json();
    coder.decode = [](const QByteArray& bytes) {
        ShortcutSettings settings = json::decode<ShortcutSettings>(bytes);
        if (settings.overrides.empty())
            settings.overrides[ShortcutAction::showCaptureBar] = KeyCombo { 1, KeyCombo::command, QStringLiteral("S") };
        else
            settings.overrides.erase(ShortcutAction::showCaptureBar);
        if (auto found = settings.overrides.find(ShortcutAction::recordArea); found != settings.overrides.end())
            found->second->key.clear();
        return settings;
    };
    try {
        printedBy([&] { UIPreviewSections::shortcutCheck(coder, desktop.path()); });
        ADD_FAILURE() << "passed";
    } catch (const SelfTest::TestFailure& failure) {
        EXPECT_EQ(failure.message(), "shortcuts: default bar shortcut; override lost");
    }
}

// The stores move into the scratch folder while none is open; once one is open, a move is refused and says which.
// The stores are the process's own and move once, so each case of isolateAutomation runs in a child of its own,
// whatever this program ran before.
TEST(AutomationIsolation, MovesTheStoresOnlyBeforeTheyOpen)
{
    expectChildPasses(QStringLiteral("AutomationIsolation.DISABLED_MovesTheStoresChild"));
}

TEST(AutomationIsolation, DISABLED_MovesTheStoresChild)
{
    if (!isChildTest(QStringLiteral("AutomationIsolation.DISABLED_MovesTheStoresChild")))
        GTEST_SKIP() << "runs only as the child of MovesTheStoresOnlyBeforeTheyOpen";
    QTemporaryDir scratch;
    isolateAutomation(scratch.path());
    EXPECT_EQ(Preferences::shared().fileName(), scratch.filePath(QStringLiteral("Tavrin.conf")));
    EXPECT_EQ(AppPaths::support(), scratch.filePath(QStringLiteral("Support")));
    EXPECT_EQ(Autosave::directoryIn(AppPaths::support()).startsWith(scratch.path()), true);
    EXPECT_EQ(RecordingProject::defaultDirectory(), scratch.path());
    EXPECT_EQ(Preferences::shared().recordingsFolder(), scratch.path());

    QTemporaryDir later;
    try {
        isolateAutomation(later.path());
        ADD_FAILURE() << "moved an open store";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "the settings file was opened before the automation could move it");
    }
    EXPECT_EQ(Preferences::shared().fileName(), scratch.filePath(QStringLiteral("Tavrin.conf")));
    EXPECT_FALSE(AppPaths::relocateSupport(later.path()));
    EXPECT_FALSE(DefaultRecordingsFolder::relocate(later.path()));
    EXPECT_EQ(AppPaths::support(), scratch.filePath(QStringLiteral("Support")));
}

// While the stores live in the scratch folder, the pictures still name the user's own places, as a user sees them: the
// settings window's default recordings folder and the GIF pickers' settings file (the UI dump's and the tour's). The
// pickers read the scratch file alone: a key in the user's own file leaves them not set up.
TEST(AutomationIsolation, ThePicturesNameTheUsersOwnPlaces)
{
    expectChildPasses(QStringLiteral("AutomationIsolation.DISABLED_UsersOwnPlacesChild"));
}

TEST(AutomationIsolation, DISABLED_UsersOwnPlacesChild)
{
    if (!isChildTest(QStringLiteral("AutomationIsolation.DISABLED_UsersOwnPlacesChild")))
        GTEST_SKIP() << "runs only as the child of ThePicturesNameTheUsersOwnPlaces";
    QTemporaryDir scratch;
    QTemporaryDir configuration;
    const auto restoreConfiguration = environmentRestored("XDG_CONFIG_HOME");
    const auto restoreKey = environmentRestored(GifSearch::kKeyVariable);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    qunsetenv(GifSearch::kKeyVariable);
    const QString usersFile = configuration.filePath(QStringLiteral("Tavrin/Tavrin.conf"));
    writeFile(usersFile, "[General]\nKlipyAPIKey=the-users-own-key\n");
    isolateAutomation(scratch.path());
    ASSERT_EQ(Preferences::shared().fileName(), scratch.filePath(QStringLiteral("Tavrin.conf")));

    QString recordingsShown;
    const QTemporaryDir output;
    UIPreviewLiveChecks::settingsPictures(output.path(), [&](QWidget* view, const QString&, const PreviewHost&) {
        if (auto* window = qobject_cast<SettingsWindow*>(view))
            recordingsShown = window->recording()->folderRow()->pathLabel()->fullText();
        delete view;
        return QSize(1, 1);
    });
    EXPECT_EQ(recordingsShown, QDir::home().filePath(QStringLiteral("Videos/Tavrin")));

    const std::unique_ptr<GifPicker> dumps(
        new GifPicker(GifPicker::applicationConnection(), [](const ImportedImage&) {}));
    const std::unique_ptr<GifPicker> tours(
        TourComponents::gifPicker(GifServiceConnection { Preferences::shared().fileName(), std::nullopt }));
    for (const GifPicker* picker : { dumps.get(), tours.get() }) {
        EXPECT_FALSE(picker->model()->isConfigured());
        EXPECT_EQ(picker->notSetUpView()->description(),
            QStringLiteral("No KLIPY key is set. Put one in TAVRIN_KLIPY_API_KEY or under KlipyAPIKey in %1 \u2014 or "
                           "add a GIF from a file.")
                .arg(usersFile));
    }
}

// The capture bar's three pictures store each tab for its picture and put back what was stored before: an absent
// key stays absent and "library" stays "library", also when the second picture fails.
TEST(UiDumpCaptureBar, TabIsPutBackOnEveryWayOut)
{
    QTemporaryDir folder;
    const QString settingsFile = folder.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences(settingsFile);
    AppModel app(preferences, settingsFile, folder.filePath(QStringLiteral("Autosave")), nullptr);
    const QString output = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(output));

    struct Case {
        const char* name;
        std::optional<QString> before;
        bool failsAtSecond;
    };
    const Case cases[] = {
        { "absent", std::nullopt, false },
        { "library", QStringLiteral("library"), false },
        { "absent, the second picture fails", std::nullopt, true },
        { "library, the second picture fails", QStringLiteral("library"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            if (c.before)
                settings.setValue("recorderBar.mode", *c.before);
            else
                settings.remove("recorderBar.mode");
        }
        QStringList storedAtPicture;
        int pictures = 0;
        const UIPreviewSections::Writer write
            = [&](QWidget* view, const QString& path, const PreviewHost& host) {
                  storedAtPicture << QSettings(settingsFile, QSettings::IniFormat).value("recorderBar.mode").toString();
                  if (c.failsAtSecond && ++pictures == 2) {
                      delete view;
                      SelfTest::fail(QStringLiteral("could not write ") + QFileInfo(path).fileName());
                  }
                  QSize size;
                  printedBy([&] { size = writePreview(view, path, host); });
                  return size;
              };
        bool failed = false;
        try {
            UIPreviewSections::captureBar(app, preferences, output, write);
        } catch (const SelfTest::TestFailure& failure) {
            failed = true;
            EXPECT_EQ(failure.message(), "could not write recorder-bar-screenshot.png");
        }
        EXPECT_EQ(failed, c.failsAtSecond);
        const QStringList stored = c.failsAtSecond ? QStringList { "video", "screenshot" }
                                                   : QStringList { "video", "screenshot", "library" };
        EXPECT_EQ(storedAtPicture, stored);
        const QSettings after(settingsFile, QSettings::IniFormat);
        EXPECT_EQ(after.contains("recorderBar.mode"), c.before.has_value());
        if (c.before) {
            EXPECT_EQ(after.value("recorderBar.mode").toString(), *c.before);
        }
    }
}

// The pictures draw the bar wide enough for its chips' whole titles whatever screen the dump runs on: the offscreen
// platform's 800-point screen gives the narrowest bar, where the chips are narrowed and cut their titles short
// ("No cam…", "Hide cur…").
TEST(UiDumpCaptureBar, DrawsEveryChipWholeOnAnyScreen)
{
    ASSERT_LT(QGuiApplication::primaryScreen()->availableGeometry().width(), 1000);
    QTemporaryDir folder;
    const QString settingsFile = folder.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences(settingsFile);
    AppModel app(preferences, settingsFile, folder.filePath(QStringLiteral("Autosave")), nullptr);
    int chips = 0;
    const UIPreviewSections::Writer write = [&](QWidget* view, const QString& path, const PreviewHost& host) {
        // The bar has placed its chips for its width (the picture deletes the view).
        for (const CaptureChip* chip : view->findChildren<CaptureChip*>()) {
            if (!chip->isVisibleTo(view))
                continue;
            ++chips;
            EXPECT_GE(chip->width(), chip->sizeHint().width())
                << QFileInfo(path).fileName().toStdString() << ": " << chip->title().toStdString();
        }
        QSize size;
        printedBy([&] { size = writePreview(view, path, host); });
        return size;
    };
    UIPreviewSections::captureBar(app, preferences, folder.path(), write);
    EXPECT_GE(chips, 4);
}

TEST(UiDumpQuickExport, PosterThatNeverComesEndsTheSection)
{
    QTemporaryDir folder;
    const RecordingProject project = test::makeProject(folder.path(), 2);
    Preferences preferences(folder.filePath(QStringLiteral("Tavrin.conf")));
    QuickExportModel model(project, nullptr, preferences);
    const QString output = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(output));
    int written = 0;
    const UIPreviewSections::Writer write = [&](QWidget* view, const QString&, const PreviewHost&) {
        delete view;
        ++written;
        return QSize();
    };
    try {
        UIPreviewSections::quickExportWidget(model, output, write);
        ADD_FAILURE() << "went on without a poster";
    } catch (const SelfTest::TestFailure& failure) {
        EXPECT_EQ(failure.message(), "widget poster never rendered");
    }
    EXPECT_EQ(written, 0);
}

namespace {

// Holds every thread of the global pool until `ms` of event-loop time have passed (or it goes), so that nothing
// the pool makes, such as a recording's poster, comes before then.
class HeldPool {
public:
    explicit HeldPool(int ms)
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([gate = m_gate] { gate->acquire(); });
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { open(); });
        m_timer.start(ms);
    }
    ~HeldPool() { open(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

private:
    void open()
    {
        if (!m_open)
            m_gate->release(m_threads);
        m_open = true;
    }

    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_threads;
    bool m_open = false;
    QTimer m_timer;
};

} // namespace

// The recent cards' posters come from the thread pool. With the pool held up for a moment, the menu-bar panel's
// picture and the capture bar's library picture are still drawn with every recording's poster.
TEST(UiDumpRecents, PicturesWaitForEveryPoster)
{
    struct Case {
        const char* file;
        std::function<void(AppModel&, Preferences&, const QString&, const UIPreviewSections::Writer&)> section;
    };
    const Case cases[] = {
        { "menu-bar-panel.png", UIPreviewSections::menuBarPanel },
        { "recorder-bar-library.png", UIPreviewSections::captureBar },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir folder;
        const QString settingsFile = folder.filePath(QStringLiteral("Tavrin.conf"));
        const QString recordings = folder.filePath(QStringLiteral("Recordings"));
        ASSERT_TRUE(QDir().mkpath(recordings));
        Preferences preferences(settingsFile);
        preferences.setRecordingsDirectory(recordings);
        for (const char* name : { "First", "Second" }) {
            RecordingProject project
                = test::makeProject(QDir(recordings).filePath(QLatin1String(name) + QStringLiteral(".tavrin")), 1);
            test::writeMovie(project.path(RecordingProject::captureFile), { .frameCount = 30, .fps = 30 });
            project.save();
        }
        AppModel app(preferences, settingsFile, folder.filePath(QStringLiteral("Autosave")), nullptr);

        std::optional<QString> drawn; // "<cards with a poster> of <cards>" in the case's picture
        const UIPreviewSections::Writer write = [&](QWidget* view, const QString& path, const PreviewHost&) {
            if (QFileInfo(path).fileName() == QLatin1String(c.file)) {
                int cards = 0, posters = 0;
                for (const RecentCard* card : view->findChildren<RecentCard*>()) {
                    ++cards;
                    posters += !card->poster().isNull();
                }
                if (const auto* model = view->findChild<CaptureBarModel*>()) {
                    for (const RecentStripCard& card : model->recents()) {
                        ++cards;
                        posters += RecordingThumbnails::shared().cached(card.bundle).has_value();
                    }
                }
                drawn = QStringLiteral("%1 of %2").arg(posters).arg(cards);
            }
            delete view;
            return QSize(1, 1);
        };
        const HeldPool held(500);
        c.section(app, preferences, folder.path(), write);
        EXPECT_EQ(drawn, QStringLiteral("2 of 2"));
    }
}
