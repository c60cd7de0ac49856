#include "App/AppDelegate.h"
#include "App/LaunchRequest.h"
#include "Overlays/CameraBubbleView.h"
#include "Overlays/CameraPreview.h"
#include "App/Desktop/OwnFolders.h"
#include "Platform/Camera/SharedCamera.h"
#include "Platform/X11/Desktop.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Shell/SingleInstance.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/FedCamera.h"
#include "TestSupport/RecordingPrompter.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

// In a program of its own: the application's support folder is worked out once per process, from the first home
// that asks, and the editor tests beside it expect their own.
//
// The camera bubble shows whenever the recording records a camera, also when the default look leaves the camera out
// of the picture; a recording whose camera could not be opened records none and shows no bubble. Stopping takes the
// bubble away.
TEST(CameraBubble, ShowsWheneverTheRecordingRecordsTheCamera)
{
    const struct {
        const char* name;
        const char* camera;
        bool cameraInTheLook;
        bool bubble;
    } cases[] = {
        { "recorded, left out of the look", "fed", false, true },
        { "recorded, in the look", "fed", true, true },
        { "chosen but not connected", "unplugged", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home, runtime;
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        const OwnFolders folders(home);
        SingleInstance instance(QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")));
        ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
        Preferences preferences(home.filePath(QStringLiteral("settings.ini")));
        QSettings(preferences.fileName(), QSettings::IniFormat)
            .setValue(QStringLiteral("shortcuts.takenNoticeShown"), true);
        CaptureOptions options;
        options.frameRate = 30;
        options.countdown = 0;
        options.captureSystemAudio = false;
        options.cameraDeviceID = QString::fromLatin1(c.camera);
        preferences.setCapture(options);
        RenderSettings look = preferences.render();
        look.camera.enabled = c.cameraInTheLook;
        preferences.setRender(look);
        RecordingPrompter prompter;
        AppDelegate delegate(preferences, instance);
        ASSERT_EQ(delegate.finishLaunching(LaunchRequest {}, {}), std::nullopt);
        auto line = std::make_shared<FeedLine>();
        delegate.model().openCamerasWith(sharingOpener(fedOpener(line)));

        delegate.model().beginRecording(CaptureTarget::Display { Desktop().displays().value(0).id });
        ASSERT_TRUE(
            waitTurningEvents([&] { return delegate.model().phase().kind == RecorderPhase::Kind::recording; }, 60));
        CameraBubbleView* bubble = CameraPreview::shared().bubble();
        EXPECT_EQ(bubble != nullptr, c.bubble);
        if (bubble) {
            EXPECT_TRUE(waitTurningEvents([&] { return bubble->isVisible(); }, 20));
            if (c.cameraInTheLook == false)
                keepGrab(bubble->grab().toImage(), QStringLiteral("camera-bubble-left-out-of-the-look.png"));
        }

        delegate.model().stopRecording();
        ASSERT_TRUE(waitTurningEvents([&] { return delegate.model().phase().isIdle(); }, 60));
        EXPECT_FALSE(CameraPreview::shared().bubble());
        EXPECT_TRUE(prompter.alerts.empty()) << prompter.alertTexts().join('\n').toStdString();
    }
}
