/*
 * Copies the files of the compositor's shader folder, one by one, into an existing folder.
 */
#include "TestSupport/ShaderFolders.h"

#include "Render/Compositor.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace tavrin::test {

void copyShaders(const QString& folder)
{
    QDirIterator files(Compositor::kShaderFolder);
    while (files.hasNext()) {
        const QString path = files.next();
        ASSERT_TRUE(QFile::copy(path, folder + '/' + files.fileName()));
        // A copy takes over its source's permissions, which may be read-only, so writing is
        // allowed explicitly.
        QFile::setPermissions(folder + '/' + files.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace tavrin::test
