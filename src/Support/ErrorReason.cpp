#include "Support/ErrorReason.h"

#include "Support/Error.h"

#include <QDir>

namespace tavrin {

QString reasonOf(const Error& error)
{
    const QString said = systemSaid(error);
    return said.isEmpty() ? error.message() : error.message() + QLatin1Char(' ') + said;
}

QString systemSaid(const Error& error)
{
    // A file's failure carries what the system said as its detail, or the path it names, which its sentence names
    // already.
    const auto* file = dynamic_cast<const FileError*>(&error);
    const QString said = file ? file->detail().trimmed() : QString();
    if (said.isEmpty() || QDir::isAbsolutePath(said))
        return {};
    return said.endsWith(QLatin1Char('.')) ? said : said + QLatin1Char('.');
}

} // namespace tavrin
