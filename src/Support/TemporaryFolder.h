#pragma once

#include <QString>

namespace tavrin {

// The folder for temporary files as the automations need it: TMPDIR, else /tmp.
class TemporaryFolder {
public:
    // Its absolute path when it is an existing folder the program may write in. Otherwise throws FileError
    // ("The temporary folder “<TMPDIR>” cannot be used: …") naming the folder as the environment gave it: Qt's
    // QDir::tempPath() turns a TMPDIR that is no folder into "", which a path built on it reads as the working
    // folder.
    static QString usable();
};

} // namespace tavrin
