#include "Platform/Camera/CameraAccess.h"

#include <QFile>

#include <fcntl.h>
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
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace tavrin
