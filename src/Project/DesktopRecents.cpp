#include "Project/DesktopRecents.h"

#include "Project/BundleFiles.h"
#include "Support/AtomicFile.h"
#include "Support/BackgroundWork.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>

namespace tavrin {

namespace {

// The list's namespaces: the freedesktop bookmark records and the shared-mime-info type. Programs usually write them
// under the prefixes "bookmark" and "mime", but a list may declare them under any prefix, or use those prefixes for
// other namespaces: elements are found, and written, by the namespace their prefix names where they stand.
constexpr const char* kBookmarkNamespace = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr const char* kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";
constexpr const char* kMetadataOwner = "http://freedesktop.org";

// Another program writing the list at the same moment makes a change start again; past this, it is given up.
constexpr int kAttempts = 4;

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The file's bytes; nothing when there is no file. Throws FileError when it cannot be read.
std::optional<QByteArray> readList(const QString& file)
{
    if (!BundleFiles::isOccupied(file))
        return std::nullopt;
    if (const std::optional<QString> refusal = AtomicFile::refusal(file))
        throw FileError(QStringLiteral("The recently used list cannot be changed."), *refusal);
    return AtomicFile::read(file);
}

// The list in bytes as a document; a new, empty list for no bytes. Throws FileError when they are not one.
QDomDocument parseList(const std::optional<QByteArray>& bytes)
{
    QDomDocument document;
    if (!bytes || bytes->trimmed().isEmpty()) {
        document.appendChild(document.createElement(QStringLiteral("xbel")));
    } else {
        // Without namespace processing, elements keep the names they are written with and the namespace
        // declarations stay plain attributes: the file is written back as it was read.
        QString error;
        int line = 0;
        if (!document.setContent(*bytes, false, &error, &line))
            throw FileError(QStringLiteral("The recently used list cannot be read."),
                QStringLiteral("line %1: %2").arg(line).arg(error));
        if (document.documentElement().tagName() != QLatin1String("xbel"))
            throw FileError(QStringLiteral("The recently used list cannot be read."), QStringLiteral("it is not XBEL"));
    }
    // The list is written back as UTF-8 (the only encoding every reader of the list takes), so its declaration says
    // so whatever the file declared before; its text was decoded by that declaration.
    const QString declaration = QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"");
    if (QDomProcessingInstruction first = document.firstChild().toProcessingInstruction();
        !first.isNull() && first.target() == QLatin1String("xml"))
        first.setData(declaration);
    else
        document.insertBefore(
            document.createProcessingInstruction(QStringLiteral("xml"), declaration), document.firstChild());
    // Readers refuse a list whose root does not name the one XBEL version they know.
    document.documentElement().setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    return document;
}

// The declaration of a prefix ("xmlns:p") or, for none, of the default namespace ("xmlns").
QString declarationOf(const QString& prefix)
{
    return prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
}

// The namespace the prefix names at the element: its nearest declaration, on the element or above it.
QString namespaceAt(const QDomElement& element, const QString& prefix)
{
    const QString declaration = declarationOf(prefix);
    for (QDomElement at = element; !at.isNull(); at = at.parentNode().toElement())
        if (at.hasAttribute(declaration))
            return at.attribute(declaration);
    return {};
}

// Whether the element is local in the namespace.
bool isNamed(const QDomElement& element, const char* space, const char* local)
{
    const QString name = element.tagName();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return name.mid(colon + 1) == QLatin1String(local)
        && namespaceAt(element, colon < 0 ? QString() : name.left(colon)) == QLatin1String(space);
}

// The first child element of parent that is local in the namespace (the first after after, when given), or null.
QDomElement childNamed(const QDomElement& parent, const char* space, const char* local, const QDomElement& after = {})
{
    for (QDomElement found = after.isNull() ? parent.firstChildElement() : after.nextSiblingElement(); !found.isNull();
         found = found.nextSiblingElement())
        if (isNamed(found, space, local))
            return found;
    return {};
}

// A prefix that names the namespace inside parent: one the list already declares for it there, else a free one
// ("bookmark", "bookmark2", …), declared on the list's root.
QString prefixIn(QDomElement parent, const char* space, const QString& usual)
{
    for (QDomElement at = parent; !at.isNull(); at = at.parentNode().toElement()) {
        const QDomNamedNodeMap attributes = at.attributes();
        for (int i = 0; i < attributes.size(); ++i) {
            const QString name = attributes.item(i).nodeName();
            if (name.startsWith(QLatin1String("xmlns:")) && attributes.item(i).nodeValue() == QLatin1String(space)
                && namespaceAt(parent, name.mid(6)) == QLatin1String(space))
                return name.mid(6);
        }
    }
    QString prefix = usual;
    for (int n = 2; !namespaceAt(parent, prefix).isEmpty(); ++n)
        prefix = usual + QString::number(n);
    parent.ownerDocument().documentElement().setAttribute(declarationOf(prefix), QLatin1String(space));
    return prefix;
}

// A new element local in the namespace, for parent (not yet added to it).
QDomElement created(QDomDocument& document, const QDomElement& parent, const char* space, const char* local)
{
    const QString usual = QLatin1String(space) == QLatin1String(kMimeNamespace) ? QStringLiteral("mime")
                                                                                 : QStringLiteral("bookmark");
    return document.createElement(prefixIn(parent, space, usual) + QLatin1Char(':') + QLatin1String(local));
}

QDomElement child(const QDomElement& parent, const char* name)
{
    return parent.firstChildElement(QLatin1String(name));
}

QDomElement childMade(QDomDocument& document, QDomElement parent, const char* name)
{
    QDomElement found = child(parent, name);
    if (found.isNull())
        found = parent.appendChild(document.createElement(QLatin1String(name))).toElement();
    return found;
}

// The freedesktop metadata block of a bookmark (its info's metadata owned by freedesktop.org), made when asked.
QDomElement metadataOf(QDomDocument& document, QDomElement bookmark, bool make)
{
    QDomElement info = make ? childMade(document, bookmark, "info") : child(bookmark, "info");
    for (QDomElement metadata = info.firstChildElement(QStringLiteral("metadata")); !metadata.isNull();
         metadata = metadata.nextSiblingElement(QStringLiteral("metadata")))
        if (metadata.attribute(QStringLiteral("owner")) == QLatin1String(kMetadataOwner))
            return metadata;
    if (!make)
        return {};
    QDomElement metadata = info.appendChild(document.createElement(QStringLiteral("metadata"))).toElement();
    metadata.setAttribute(QStringLiteral("owner"), QLatin1String(kMetadataOwner));
    return metadata;
}

// Tavrin's application record in an applications block, or null.
QDomElement ownApplication(const QDomElement& applications)
{
    for (QDomElement application = childNamed(applications, kBookmarkNamespace, "application"); !application.isNull();
         application = childNamed(applications, kBookmarkNamespace, "application", application))
        if (application.attribute(QStringLiteral("name")) == QLatin1String(DesktopRecents::applicationName))
            return application;
    return {};
}

// The bookmark of the local file path, or null. Entries are compared by the file their URL names, however its
// characters are encoded.
QDomElement bookmarkOf(const QDomElement& root, const QString& path)
{
    for (QDomElement bookmark = root.firstChildElement(QStringLiteral("bookmark")); !bookmark.isNull();
         bookmark = bookmark.nextSiblingElement(QStringLiteral("bookmark"))) {
        const QUrl url = QUrl::fromEncoded(bookmark.attribute(QStringLiteral("href")).toUtf8());
        if (url.isLocalFile() && QDir::cleanPath(url.toLocalFile()) == path)
            return bookmark;
    }
    return {};
}

bool noteIn(QDomDocument& document, const QString& path)
{
    QDomElement root = document.documentElement();
    const QString time = now();
    QDomElement bookmark = bookmarkOf(root, path);
    if (bookmark.isNull()) {
        bookmark = root.appendChild(document.createElement(QStringLiteral("bookmark"))).toElement();
        bookmark.setAttribute(QStringLiteral("href"), QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()));
        bookmark.setAttribute(QStringLiteral("added"), time);
    }
    bookmark.setAttribute(QStringLiteral("modified"), time);
    bookmark.setAttribute(QStringLiteral("visited"), time);
    QDomElement metadata = metadataOf(document, bookmark, true);
    if (childNamed(metadata, kMimeNamespace, "mime-type").isNull()) {
        QDomElement type = created(document, metadata, kMimeNamespace, "mime-type");
        type.setAttribute(QStringLiteral("type"), QLatin1String(DesktopRecents::projectType));
        metadata.insertBefore(type, metadata.firstChild());
    }
    QDomElement applications = childNamed(metadata, kBookmarkNamespace, "applications");
    if (applications.isNull())
        applications
            = metadata.appendChild(created(document, metadata, kBookmarkNamespace, "applications")).toElement();
    QDomElement own = ownApplication(applications);
    if (own.isNull()) {
        own = applications.appendChild(created(document, applications, kBookmarkNamespace, "application"))
                  .toElement();
        own.setAttribute(QStringLiteral("name"), QLatin1String(DesktopRecents::applicationName));
    }
    own.setAttribute(QStringLiteral("exec"), QStringLiteral("'tavrin %u'"));
    own.setAttribute(QStringLiteral("modified"), time);
    // A count another program wrote oddly (missing, negative, past the largest) is mended, never wrapped.
    const qint64 count = own.attribute(QStringLiteral("count")).toLongLong();
    own.setAttribute(QStringLiteral("count"),
        QString::number(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max() - 1) + 1));
    return true;
}

bool forgetIn(QDomDocument& document)
{
    QDomElement root = document.documentElement();
    bool changed = false;
    for (QDomElement bookmark = root.firstChildElement(QStringLiteral("bookmark")); !bookmark.isNull();) {
        const QDomElement next = bookmark.nextSiblingElement(QStringLiteral("bookmark"));
        QDomElement applications
            = childNamed(metadataOf(document, bookmark, false), kBookmarkNamespace, "applications");
        if (QDomElement own = ownApplication(applications); !own.isNull()) {
            applications.removeChild(own);
            changed = true;
            if (childNamed(applications, kBookmarkNamespace, "application").isNull())
                root.removeChild(bookmark);
        }
        bookmark = next;
    }
    return changed;
}

} // namespace

DesktopRecents::DesktopRecents(QString file)
    : m_file(std::move(file))
{
}

QString DesktopRecents::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/recently-used.xbel");
}

template <class Change> bool DesktopRecents::update(const char* what, Change change) const
{
    try {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::optional<QByteArray> before = readList(m_file);
            QDomDocument document = parseList(before);
            if (!change(document))
                return true;
            BundleFiles::makeOwnFolders(QFileInfo(m_file).path());
            QSaveFile saved(m_file);
            if (!saved.open(QIODevice::WriteOnly))
                throw FileError(QStringLiteral("The recently used list cannot be saved."), saved.errorString());
            if (!before)
                saved.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            saved.write(document.toByteArray(2));
            // Another program may have written the list since it was read: its change would be lost.
            if (readList(m_file) != before) {
                saved.cancelWriting();
                continue;
            }
            if (!saved.commit())
                throw FileError(QStringLiteral("The recently used list cannot be saved."), saved.errorString());
            return true;
        }
        throw FileError(QStringLiteral("The recently used list cannot be saved."),
            QStringLiteral("another program kept changing it"));
    } catch (const FileError& error) {
        qCWarning(log::library).noquote()
            << "Left the recently used list" << m_file << QStringLiteral("as it is (%1):").arg(QLatin1String(what))
            << error.message() << error.detail();
        return false;
    }
}

bool DesktopRecents::note(const QString& path) const
{
    const QString clean = BundleFiles::standardized(path);
    return update("noting a project", [&](QDomDocument& document) { return noteIn(document, clean); });
}

void DesktopRecents::noteLater(const QString& path) const
{
    orderedWrites().start([recents = *this, path] { recents.note(path); });
}

void DesktopRecents::forgetOwnLater() const
{
    orderedWrites().start([recents = *this] { recents.forgetOwn(); });
}

bool DesktopRecents::forgetOwn() const
{
    return update("clearing Tavrin's entries", [](QDomDocument& document) { return forgetIn(document); });
}

} // namespace tavrin
