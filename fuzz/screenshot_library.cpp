// raw.json, the screenshot library's index: the library reads it at start. Any input gives a library (a record
// that does not read is skipped, an index that does not read at all is set aside); every record named by the
// input gets a file of its name first, so the records that read are listed. What is listed names each file and
// each id once; what the open canvas uses survives clearing and the limit; the index written back reads back to
// the same list.

#include "FuzzSupport.h"

#include "Screenshots/ScreenshotLibrary.h"
#include "Support/FileNames.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

using namespace tavrin;

namespace {

// Empties the library folder of the last input: raw.json, the set-aside index and raw/.
void emptyLibrary(const QString& root)
{
    QDir(root + QStringLiteral("/raw")).removeRecursively();
    QFile::remove(root + QLatin1Char('/') + QLatin1String(ScreenshotLibrary::indexName));
    QFile::remove(root + QLatin1Char('/') + QLatin1String(ScreenshotLibrary::unreadableIndexName));
    QDir().mkpath(root + QStringLiteral("/raw"));
}

// A one-byte file in raw/ for each plain file name a record of the input names.
void makeNamedFiles(const QString& root, const QByteArray& bytes)
{
    const QJsonArray records = QJsonDocument::fromJson(bytes).array();
    for (const QJsonValue& record : records) {
        const QString name = record.toObject().value(QStringLiteral("file")).toString();
        if (!name.isEmpty() && FileNames::isPlain(name)) {
            QFile file(root + QStringLiteral("/raw/") + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString root = fuzz::scratchPath(QStringLiteral("library"));
    emptyLibrary(root);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    makeNamedFiles(root, bytes);
    fuzz::writeScratchFile(QStringLiteral("library/") + QLatin1String(ScreenshotLibrary::indexName), data, size);

    ScreenshotLibrary library(root);
    std::set<QString> files;
    std::set<QUuid> ids;
    for (const ScreenshotItem& item : library.raw()) {
        if (!files.insert(item.file).second || !ids.insert(item.id).second)
            fuzz::fail(QStringLiteral("two listed items name %1 or its id").arg(item.file));
    }
    if (library.raw().empty())
        return 0;

    // The first item is the open canvas's: clearing and the limit leave its file.
    const ScreenshotItem kept = library.raw().front();
    library.setProtectedItems({ kept.id });
    library.enforceLimit(0);
    library.clear(true, true, std::nullopt);
    if (!QFile::exists(library.filePath(kept)))
        fuzz::fail(QStringLiteral("clearing removed the protected item's file %1").arg(kept.file));
    if (ScreenshotLibrary(root).raw() != library.raw())
        fuzz::fail(QStringLiteral("the index written back reads back different"));
    return 0;
}
