#pragma once

#include <QString>
#include <QStringList>

namespace tavrin {

// Whether a camera can be opened now, as a recording would open it. On Linux a camera is a video device node
// (Qt names it by its path, "/dev/video0"), and being allowed to use it means opening that node for reading
// and writing: a user outside the "video" group, a node that went away or one that a driver refuses all fail.
// An id that is not the path of a character device is never opened. Any thread; does not block.
bool canOpenCamera(const QString& deviceId);

// What opening one video device node as a camera gave.
struct CameraNodeCheck {
    QString path;
    int error = 0; // the errno of the open (ENOENT: no such node, EACCES: not allowed); 0 when it opened
    bool capture = false; // it opened and its driver says it captures video (not a metadata or output node)

    bool operator==(const CameraNodeCheck&) const = default;
};

// The video device nodes ("video0", "video1", ...) in folder that are character devices, as full paths in
// name order. Any thread.
QStringList cameraNodes(const QString& folder = QStringLiteral("/dev"));

// Opens path for reading and writing (as a recording would), asks the driver whether it captures video and
// closes it again. A path that is not a character device gives ENOENT without being opened. Any thread; does
// not block.
CameraNodeCheck checkCameraNode(const QString& path);

} // namespace tavrin
