#include "Artefacts.h"

#include "PrivateXServer.h"

#include <QDir>
#include <QFile>

namespace tavrin::test {

bool preferTheXServer()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // A server of the program's own: the active window, the pointer and the clipboard are then this program's
    // alone, whatever other test programs show at the same time.
    serverForTheApplication();
    return true;
}

void keepGrab(const QImage& grab, const QString& name)
{
    const QString folder = qEnvironmentVariable("TAVRIN_TEST_ARTEFACTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        grab.save(QDir(folder).filePath(name));
}

void keepFile(const QString& path, const QString& name)
{
    const QString folder = qEnvironmentVariable("TAVRIN_TEST_ARTEFACTS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    QFile::copy(path, target);
}

} // namespace tavrin::test
