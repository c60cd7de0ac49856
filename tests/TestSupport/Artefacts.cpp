#include "Artefacts.h"

#include <QDir>

namespace tavrin::test {

bool preferTheXServer()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void keepGrab(const QImage& grab, const QString& name)
{
    const QString folder = qEnvironmentVariable("TAVRIN_TEST_ARTEFACTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        grab.save(QDir(folder).filePath(name));
}

} // namespace tavrin::test
