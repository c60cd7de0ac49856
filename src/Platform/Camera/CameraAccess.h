#pragma once

#include <QString>

namespace tavrin {

// Whether a camera can be opened now, as a recording would open it. On Linux a camera is a video device node
// (Qt names it by its path, "/dev/video0"), and being allowed to use it means opening that node for reading
// and writing: a user outside the "video" group, a node that went away or one that a driver refuses all fail.
// An id that is not the path of a character device is never opened. Any thread; does not block.
bool canOpenCamera(const QString& deviceId);

} // namespace tavrin
