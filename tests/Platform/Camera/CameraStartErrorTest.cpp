#include "Platform/Camera/CameraFeed.h"

#include <gtest/gtest.h>

using namespace tavrin;

// A camera Qt would not start reads as the user's reason: a busy device as one held by another program, a camera
// unplugged meanwhile as gone, any other failure in Qt's words, and no words as no reason; the driver's own text
// stays in the detail for the log.
TEST(CameraStartError, QtFailuresReadAsReasons)
{
    struct Case {
        const char* name;
        QCamera::Error error;
        QString description;
        bool connected;
        CameraError::Kind kind;
        QString message;
    };
    const QString prefix = QStringLiteral("Could not start the camera: ");
    const QString inUse = prefix + QStringLiteral("the camera is in use by another program");
    const Case cases[] = {
        { "the driver's busy device", QCamera::CameraError, QStringLiteral("Device or resource busy"), true,
            CameraError::Kind::cannotConfigure, inUse },
        { "the media backend's busy device", QCamera::CameraError,
            QStringLiteral("Could not open device '/dev/video0': Device '/dev/video0' is BUSY"), true,
            CameraError::Kind::cannotConfigure, inUse },
        { "another failure", QCamera::CameraError, QStringLiteral("  Failed to start the capture pipeline "), true,
            CameraError::Kind::cannotConfigure, prefix + QStringLiteral("Failed to start the capture pipeline") },
        { "no words", QCamera::CameraError, QString(), true, CameraError::Kind::cannotConfigure,
            prefix + QStringLiteral("the camera gave no reason") },
        { "unplugged while starting", QCamera::CameraError, QStringLiteral("Device or resource busy"), false,
            CameraError::Kind::deviceUnavailable, QStringLiteral("That camera is no longer available.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraError failure = cameraStartError(c.error, c.description, c.connected);
        EXPECT_EQ(failure.kind(), c.kind);
        EXPECT_EQ(failure.message(), c.message);
        if (c.message == inUse) {
            EXPECT_EQ(failure.detail(), c.description.trimmed()) << "the driver's words, for the log";
        }
    }
}
