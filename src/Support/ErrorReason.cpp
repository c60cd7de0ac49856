#include "Support/ErrorReason.h"

#include "Support/Error.h"

#include <QDir>

namespace tavrin {

QString reasonOf(const Error& error)
{
    // A file's failure carries what the system said as its detail, or the path it names, which the sentence names
    // already.
    const auto* file = dynamic_cast<const FileError*>(&error);
    const QString said = file ? file->detail().trimmed() : QString();
    if (said.isEmpty() || QDir::isAbsolutePath(said))
        return error.message();
    const QString stop = said.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return error.message() + QLatin1Char(' ') + said + stop;
}

} // namespace tavrin
