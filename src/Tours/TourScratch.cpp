/*
 * Ties a scratch folder's life to an object: the constructor makes folder and marker, and remove()
 * or the destructor hands the path to removeMarked().
 */
#include "Tours/TourScratch.h"

#include "Support/TemporaryFolder.h"
#include "Tours/TourError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace tavrin {

TourScratch::TourScratch(const QString& prefix)
    : m_path(QDir(TemporaryFolder::usable()).filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()))
{
    QFile mark(QDir(m_path).filePath(QLatin1String(marker)));
    // NewOnly makes the open fail when a marker already exists, so a folder another run has marked
    // is not taken over.
    if (!QDir().mkpath(m_path) || !mark.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_removed = true;
        throw TourError(QStringLiteral("could not create ") + m_path);
    }
}

TourScratch::~TourScratch()
{
    remove();
}

void TourScratch::remove()
{
    if (m_removed)
        return;
    // Set before the attempt, so a removal that fails is not tried again by the destructor.
    m_removed = true;
    removeMarked(m_path);
}

bool TourScratch::removeMarked(const QString& folder)
{
    const QFileInfo info(folder);
    // isDir() follows links, so the link test is needed as well.
    if (info.isSymLink() || !info.isDir())
        return false;
    const QFileInfo mark(QDir(folder).filePath(QLatin1String(marker)));
    if (!mark.isFile() || mark.isSymLink())
        return false;
    // removeRecursively() unlinks links inside the folder without following them.
    return QDir(folder).removeRecursively();
}

} // namespace tavrin
