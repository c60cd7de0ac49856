#include "Capture/CaptureDevices.h"
#include "Capture/Permissions.h"
#include "CaptureTestKit.h"
#include "Platform/Camera/CameraAccess.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

TEST(Permissions, RawValuesAndAskedKeys)
{
    const auto all = orvelPermissionValues.cases();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], OrvelPermission::screenRecording);
    EXPECT_EQ(all[1], OrvelPermission::microphone);
    EXPECT_EQ(all[2], OrvelPermission::camera);
    const struct {
        OrvelPermission permission;
        const char* raw;
        const char* key;
    } cases[] = {
        { OrvelPermission::screenRecording, "screenRecording", "hasRequestedScreenRecording" },
        { OrvelPermission::microphone, "microphone", "hasRequested-microphone" },
        { OrvelPermission::camera, "camera", "hasRequested-camera" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orvelPermissionValues.toString(c.permission), c.raw);
        OrvelPermission read = OrvelPermission::camera;
        EXPECT_TRUE(orvelPermissionValues.fromString(c.raw, read));
        EXPECT_EQ(read, c.permission);
        EXPECT_EQ(Permissions::askedKey(c.permission), c.key);
    }
    OrvelPermission untouched = OrvelPermission::microphone;
    EXPECT_FALSE(orvelPermissionValues.fromString("Camera", untouched));
    EXPECT_EQ(untouched, OrvelPermission::microphone);
}

// In the test environment: an X11 display and a virtual microphone exist, a camera does not.
TEST(Permissions, FollowWhatTheDesktopOffers)
{
    QTemporaryDir folder;
    QSettings settings(folder.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(Permissions::state(OrvelPermission::screenRecording, settings), PermissionState::granted);
    EXPECT_EQ(Permissions::reason(OrvelPermission::screenRecording), "");
    EXPECT_EQ(Permissions::state(OrvelPermission::microphone, settings), PermissionState::granted);
    EXPECT_EQ(Permissions::state(OrvelPermission::camera, settings), PermissionState::needsSystemSettings);
    EXPECT_EQ(Permissions::reason(OrvelPermission::camera), "No camera was found. Connect one to record it.");

    // Asking marks the permission as asked even when the answer is no.
    EXPECT_TRUE(Permissions::request(OrvelPermission::microphone, settings).result());
    EXPECT_FALSE(Permissions::request(OrvelPermission::camera, settings).result());
    settings.sync();
    QSettings reread(folder.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_TRUE(reread.value("hasRequested-microphone").toBool());
    EXPECT_TRUE(reread.value("hasRequested-camera").toBool());
    EXPECT_FALSE(reread.contains("hasRequestedScreenRecording"));
}

// The microphone counts only when a recording stream to it connects: on a sound server of the test's own, the
// virtual microphone opens, by default and by name; a source that is not there, a sink's monitor (not a
// microphone), a server without microphones and a server that cannot be reached do not.
TEST(Permissions, AMicrophoneCountsOnlyWhenItOpens)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir folder;
    QSettings settings(folder.filePath("settings.ini"), QSettings::IniFormat);
    const QString notFound = "No microphone was found. Connect one, or turn it on in the sound settings.";
    const auto unloadMicrophone = [] {
        return QProcess::execute("pactl", { "unload-module", "module-remap-source" }) == 0;
    };
    const struct {
        const char* name;
        std::function<bool()> before;
        std::optional<QString> device;
        QByteArray server; // PULSE_SERVER when not empty
        QString reason;
    } cases[] = {
        { "the default microphone", {}, std::nullopt, {}, "" },
        { "chosen by name", {}, QString("virtual_mic"), {}, "" },
        { "a source that is not there", {}, QString("no_such_source"), {}, notFound },
        { "a sink's monitor", {}, QString("tavrin_sink.monitor"), {}, notFound },
        { "no sound server", {}, std::nullopt, "unix:/nonexistent/tavrin/native",
            "Tavrin cannot reach the sound server (PulseAudio or PipeWire)." },
        { "no microphone left", unloadMicrophone, std::nullopt, {}, notFound },
        { "the chosen one gone", {}, QString("virtual_mic"), {}, notFound },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            ASSERT_TRUE(c.before());
        }
        const QByteArray previous = qgetenv("PULSE_SERVER");
        if (!c.server.isEmpty())
            qputenv("PULSE_SERVER", c.server);
        EXPECT_EQ(Permissions::reason(OrvelPermission::microphone, c.device), c.reason);
        EXPECT_EQ(Permissions::state(OrvelPermission::microphone, settings, c.device),
            c.reason.isEmpty() ? PermissionState::granted : PermissionState::needsSystemSettings);
        EXPECT_EQ(Permissions::request(OrvelPermission::microphone, settings, c.device).result(), c.reason.isEmpty());
        qputenv("PULSE_SERVER", previous);
    }
}

// A camera counts only when its video device opens for reading and writing; anything that is not a character
// device is never opened.
TEST(Permissions, ACameraCountsOnlyWhenItsDeviceOpens)
{
    QTemporaryDir folder;
    QFile plain(folder.filePath("video0"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        QString id;
        bool opens;
    } cases[] = {
        { "/dev/null", true }, // a character device anyone may open
        { "/dev/tavrin-no-such-video", false },
        { plain.fileName(), false },
        { folder.path(), false },
        { "video0", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(canOpenCamera(c.id), c.opens);
    }
}

// The camera's reason follows what opening its nodes gave: a capture node that opened grants it, a refused one
// names the group that decides, a missing one (or none at all) says no camera is there. The checks come from
// real opens: /dev/null opens but captures nothing, so it is no camera.
TEST(Permissions, CameraNodeOutcomes)
{
    const QString group = "Tavrin may not open the camera (/dev/video0): on Linux only members of the \"video\" "
                          "group may. Add your user to that group, then log in again.";
    const QString notFound = "No camera was found. Connect one to record it.";
    const CameraNodeCheck opened { "/dev/video0", 0, true };
    const CameraNodeCheck denied { "/dev/video0", EACCES, false };
    const CameraNodeCheck missing { "/dev/video0", ENOENT, false };
    const CameraNodeCheck metadata { "/dev/video1", 0, false };
    const CameraNodeCheck busy { "/dev/video2", EBUSY, false };
    const struct {
        const char* name;
        QList<CameraNodeCheck> nodes;
        QString reason;
    } cases[] = {
        { "opened", { opened }, "" },
        { "EACCES", { denied }, group },
        { "ENOENT", { missing }, notFound },
        { "no nodes", {}, notFound },
        { "a metadata node only", { metadata }, notFound },
        { "busy", { busy }, "The camera is in use by another program. Close it, then check again." },
        { "one refused, one opened", { denied, metadata, opened }, "" },
        { "refused beats missing", { missing, denied }, group },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Permissions::cameraReason(c.nodes), c.reason);
    }

    EXPECT_EQ(checkCameraNode("/dev/null"), (CameraNodeCheck { "/dev/null", 0, false }));
    EXPECT_EQ(checkCameraNode("/dev/tavrin-no-video").error, ENOENT);
    QTemporaryDir folder;
    QFile plain(folder.filePath("video0"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(checkCameraNode(plain.fileName()).error, ENOENT); // not a device: never opened
    EXPECT_TRUE(cameraNodes(folder.path()).isEmpty());
    EXPECT_EQ(Permissions::status(OrvelPermission::camera, QSettings(folder.filePath("s.ini"), QSettings::IniFormat),
                  QString("/dev/null")),
        (PermissionStatus { PermissionState::needsSystemSettings, notFound }));
}

// Checks repeat (a shown checklist, every window that shows a permission); the log says a device's state once,
// not once a check.
TEST(Permissions, AMissingCameraIsLoggedOnce)
{
    QTemporaryDir folder;
    const QSettings settings(folder.filePath("s.ini"), QSettings::IniFormat);
    const QString node = "/dev/tavrin-no-video-" + QUuid::createUuid().toString(QUuid::Id128);
    LogRecorder log;
    for (int check = 0; check < 5; ++check)
        EXPECT_EQ(Permissions::state(OrvelPermission::camera, settings, node), PermissionState::needsSystemSettings);
    const QStringList lines = log.lines().filter("no camera");
    EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
}

// Under Wayland the screen cannot be recorded: first the permission can be asked for, and once asked it
// points at the desktop. The reason names the Linux session, not another system's settings.
TEST(Permissions, ScreenRecordingUnderWayland)
{
    QTemporaryDir folder;
    QSettings settings(folder.filePath("settings.ini"), QSettings::IniFormat);
    const QByteArray previous = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(Permissions::state(OrvelPermission::screenRecording, settings), PermissionState::canAsk);
    EXPECT_TRUE(Permissions::reason(OrvelPermission::screenRecording).startsWith("This is a Wayland session."));
    EXPECT_FALSE(Permissions::request(OrvelPermission::screenRecording, settings).result());
    EXPECT_EQ(Permissions::state(OrvelPermission::screenRecording, settings), PermissionState::needsSystemSettings);
    qputenv("WAYLAND_DISPLAY", previous);
    if (previous.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(Permissions::state(OrvelPermission::screenRecording, settings), PermissionState::granted);
}

TEST(Permissions, SettingsPagesOfKnownDesktops)
{
    const struct {
        const char* desktop;
        OrvelPermission permission;
        QStringList command;
    } cases[] = {
        { "GNOME", OrvelPermission::microphone, { "gnome-control-center", "sound" } },
        { "ubuntu:GNOME", OrvelPermission::microphone, { "gnome-control-center", "sound" } },
        { "KDE", OrvelPermission::microphone, { "systemsettings", "kcm_pulseaudio" } },
        { "XFCE", OrvelPermission::microphone, {} },
        { "", OrvelPermission::microphone, {} },
        { "GNOME", OrvelPermission::screenRecording, {} },
        { "KDE", OrvelPermission::camera, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        QProcessEnvironment environment;
        environment.insert("XDG_CURRENT_DESKTOP", c.desktop);
        EXPECT_EQ(Permissions::settingsCommand(c.permission, environment), c.command);
    }
}

TEST(CaptureDevices, ListsMicrophonesAndNamesThem)
{
    const QList<CaptureDeviceOption> microphones = CaptureDevices::microphones();
    const auto virtualMic = std::find_if(microphones.begin(), microphones.end(),
        [](const CaptureDeviceOption& option) { return option.id == "virtual_mic"; });
    ASSERT_NE(virtualMic, microphones.end());
    EXPECT_FALSE(virtualMic->name.isEmpty());
    for (const CaptureDeviceOption& option : microphones) {
        EXPECT_FALSE(option.id.endsWith(".monitor")) << option.id.toStdString();
    }
    EXPECT_TRUE(CaptureDevices::cameras().isEmpty()); // test machines have no camera

    const QList<CaptureDeviceOption> options { { "a", "First" }, { "b", "Second" }, { "a", "Duplicate" } };
    EXPECT_EQ(CaptureDevices::name(std::nullopt, options), std::nullopt);
    EXPECT_EQ(CaptureDevices::name(QString("c"), options), std::nullopt);
    EXPECT_EQ(CaptureDevices::name(QString("b"), options), "Second");
    EXPECT_EQ(CaptureDevices::name(QString("a"), options), "First");
}
