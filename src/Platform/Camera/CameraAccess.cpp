/*
 * Finds video device nodes and tests them by really opening them. Each function first checks with
 * stat() that a path is a character device, so other kinds of file are never opened. Descriptors
 * are closed before returning; nothing is kept between calls.
 */
#include "Platform/Camera/CameraAccess.h"

#include <QDir>
#include <QFile>

#include <linux/videodev2.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

bool canOpenCamera(const QString& deviceId)
{
    const QByteArray path = QFile::encodeName(deviceId);
    struct stat status { };
    if (!path.startsWith('/') || ::stat(path.constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    // Non-blocking, as video drivers expect of an open that is not followed by reading frames.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A missing permission and a refusing driver look alike here; checkCameraNode() keeps the
    // errno.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QStringList cameraNodes(const QString& folder)
{
    QStringList nodes;
    const QDir dir(folder);
    // QDir::System is needed for device nodes to be listed. Name order is by text, so "video10"
    // comes before "video2".
    for (const QString& name : dir.entryList({ QStringLiteral("video*") }, QDir::System | QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        struct stat status { };
        if (::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode))
            nodes.append(path);
    }
    return nodes;
}

CameraNodeCheck checkCameraNode(const QString& path)
{
    CameraNodeCheck check { path, 0, false };
    const QByteArray name = QFile::encodeName(path);
    struct stat status { };
    if (!name.startsWith('/') || ::stat(name.constData(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        check.error = ENOENT;
        return check;
    }
    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Read at once, before another call can overwrite errno.
        check.error = errno;
        return check;
    }
    // A camera often has a second node for metadata; only a node that captures frames is a camera.
    v4l2_capability capability { };
    if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // capabilities describes the whole device, device_caps this node alone. A metadata node
        // may show video capture in the first but not in the second. If the query fails, capture
        // stays false while error stays 0.
        const uint32_t caps
            = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
        check.capture = (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
    }
    ::close(fd);
    return check;
}

} // namespace tavrin
