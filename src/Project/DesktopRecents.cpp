#include "Project/DesktopRecents.h"

#include "Project/BundleFiles.h"
#include "Support/AtomicFile.h"
#include "Support/BackgroundWork.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextStream>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace tavrin {

namespace {

// The list's namespaces: the freedesktop bookmark records and the shared-mime-info type. Programs usually write them
// under the prefixes "bookmark" and "mime", but a list may declare them under any prefix, or use those prefixes for
// other namespaces, on the root or on any element inside: elements are found by the namespace their prefix names
// where they stand.
constexpr const char* kBookmarkNamespace = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr const char* kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";
constexpr const char* kMetadataOwner = "http://freedesktop.org";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Another program writing the list at the same moment makes a change start again; past this, it is given up.
constexpr int kAttempts = 4;

// Prefix ("" for the default namespace) -> namespace.
using Prefixes = QHash<QString, QString>;

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

[[noreturn]] void unreadable(const QString& detail)
{
    throw FileError(QStringLiteral("The recently used list cannot be read."), detail);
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

// The list's text, decoded by its byte order mark or else the encoding its declaration names (UTF-8 without one).
QString decoded(const QByteArray& bytes)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'<');
    QStringDecoder decoder;
    if (encoding) {
        decoder = QStringDecoder(*encoding);
    } else {
        static const QRegularExpression declared(
            QStringLiteral(R"(^<\?xml[^>]*?\sencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
        const QRegularExpressionMatch match = declared.match(QString::fromLatin1(bytes.left(256)));
        decoder = QStringDecoder(match.hasMatch() ? match.captured(1).toLatin1().constData() : "UTF-8");
    }
    if (!decoder.isValid())
        unreadable(QStringLiteral("its encoding is not known"));
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        unreadable(QStringLiteral("it is not text in its encoding"));
    return text;
}

// The local file an entry's URL names, however its characters are encoded; nothing for another kind of URL.
std::optional<QString> localPathOf(QStringView href)
{
    if (!href.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return std::nullopt;
    QStringView path = href.mid(7);
    if (path.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive))
        path = path.mid(9);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return QDir::cleanPath(QString::fromUtf8(QByteArray::fromPercentEncoding(path.toUtf8())));
}

// An entry (a bookmark element of the root) a change works on.
struct Listed {
    qsizetype begin = 0; // its text in the list
    qsizetype end = 0;
    // The prefixes as a reader that keeps every declaration it met, in the list's order and whatever element made
    // it, for the rest of the file (GLib's reader of the list does so) knows them where this entry begins.
    Prefixes flatBefore;
};

// The list as text and where in it the parts a change works on stand; the rest is written back as it is.
struct ListText {
    QString text;
    qsizetype declarationEnd = 0; // the XML declaration's, 0 without one
    qsizetype rootBegin = 0; // the root's start tag
    qsizetype rootOpenEnd = 0;
    qsizetype rootCloseBegin = 0; // its end tag; rootOpenEnd for an empty root ("<xbel/>")
    bool rootEmpty = false;
    std::vector<Listed> listed; // in the list's order
    Prefixes flatAtEnd; // as flatBefore, at the root's end
    QHash<QString, QSet<QString>> declared; // every prefix declared anywhere -> its namespaces
};

QString localName(QStringView qualified)
{
    return qualified.mid(qualified.indexOf(QLatin1Char(':')) + 1).toString();
}

QString prefixOf(QStringView qualified)
{
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : qualified.left(colon).toString();
}

// The prefix an attribute name declares ("" for the default namespace), or nothing when it declares none.
std::optional<QString> declaredPrefix(QStringView attribute)
{
    if (attribute == QLatin1String("xmlns"))
        return QString();
    if (attribute.startsWith(QLatin1String("xmlns:")))
        return attribute.mid(6).toString();
    return std::nullopt;
}

// Reads the list in one pass, without holding more of it than its text: where its root and the wanted entries stand
// and which prefixes name which namespaces. Without namespace processing, elements keep the names they are written
// with and prefixes are resolved here, so an undeclared prefix does not make the list unreadable. Throws FileError
// when the text is not an XBEL list.
ListText scanned(const std::optional<QByteArray>& bytes, const QSet<QString>& paths, bool own)
{
    ListText list;
    if (!bytes || bytes->trimmed().isEmpty())
        list.text = QLatin1String(kDeclaration) + QStringLiteral("\n<xbel version=\"1.0\"/>\n");
    else
        list.text = decoded(*bytes);
    const QString& text = list.text;
    if (text.startsWith(QLatin1String("<?xml")))
        list.declarationEnd = text.indexOf(QLatin1String("?>")) + 2;

    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    std::vector<Prefixes> scoped { {} };
    Prefixes flat;
    int depth = 0;
    std::optional<Listed> entry;
    QString entryPath;
    bool entryIsOwn = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The reader's offset is where the token it read ends. A tag holds no "<" but its first (one in an attribute
        // value is written as a reference), so the last "<" before the end is where a tag begins.
        const qsizetype after = reader.characterOffset();
        const qsizetype tagBegin = text.lastIndexOf(QLatin1Char('<'), after - 1);
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = reader.qualifiedName();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (depth == 1) {
                if (name != QLatin1String("xbel"))
                    unreadable(QStringLiteral("it is not XBEL"));
                list.rootBegin = tagBegin;
                list.rootOpenEnd = after;
            } else if (depth == 2 && name == QLatin1String("bookmark")) {
                entry = Listed { tagBegin, 0, flat };
                entryIsOwn = false;
                entryPath = localPathOf(attributes.value(QLatin1String("href"))).value_or(QString());
            }
            scoped.push_back(scoped.back());
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (const std::optional<QString> prefix = declaredPrefix(attribute.qualifiedName())) {
                    const QString space = attribute.value().toString();
                    scoped.back().insert(*prefix, space);
                    flat.insert(*prefix, space);
                    list.declared[*prefix].insert(space);
                }
            }
            if (entry && own && localName(name) == QLatin1String("application")
                && scoped.back().value(prefixOf(name)) == QLatin1String(kBookmarkNamespace)
                && attributes.value(QLatin1String("name")) == QLatin1String(DesktopRecents::applicationName))
                entryIsOwn = true;
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2 && entry) {
                entry->end = after;
                if ((own && entryIsOwn) || (!entryPath.isEmpty() && paths.contains(entryPath)))
                    list.listed.push_back(std::move(*entry));
                entry.reset();
            } else if (depth == 1) {
                list.rootCloseBegin = after == list.rootOpenEnd ? after : tagBegin;
                list.flatAtEnd = flat;
            }
            scoped.pop_back();
            --depth;
        }
    }
    if (reader.hasError())
        unreadable(QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
    list.rootEmpty = list.rootCloseBegin == list.rootOpenEnd;
    // The reader's offsets are where each part's text begins and ends; a list where they are not is left alone.
    const auto isElement = [&](qsizetype begin, qsizetype end) {
        return begin < end && end <= text.size() && text[begin] == QLatin1Char('<')
            && text[end - 1] == QLatin1Char('>');
    };
    if (!isElement(list.rootBegin, list.rootOpenEnd)
        || std::any_of(
            list.listed.begin(), list.listed.end(), [&](const Listed& l) { return !isElement(l.begin, l.end); }))
        unreadable(QStringLiteral("its parts could not be located"));
    return list;
}

// The wanted entries as a document of their own under a copy of the list's root (its declarations with it), which a
// change edits; new entries are appended to its root.
struct Edit {
    const ListText& list;
    QDomDocument document;
    std::vector<QDomElement> entries; // list.listed's, in order
    std::vector<QString> entriesBefore; // as they were written before the change
    QHash<QString, QSet<QString>> declared; // list.declared, with the declarations the change made
};

QString serialized(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, 2);
    return text.trimmed();
}

void edit(Edit& edit)
{
    const ListText& list = edit.list;
    QString root = list.text.mid(list.rootBegin, list.rootOpenEnd - list.rootBegin);
    if (list.rootEmpty)
        root = root.chopped(2) + QLatin1Char('>');
    QString part = root;
    for (const Listed& listed : list.listed)
        part += QStringView(list.text).mid(listed.begin, listed.end - listed.begin);
    part += QStringLiteral("</xbel>");
    QString error;
    int line = 0;
    if (!edit.document.setContent(part, false, &error, &line))
        unreadable(QStringLiteral("an entry: line %1: %2").arg(line).arg(error));
    for (QDomElement bookmark = edit.document.documentElement().firstChildElement(QStringLiteral("bookmark"));
         !bookmark.isNull(); bookmark = bookmark.nextSiblingElement(QStringLiteral("bookmark"))) {
        edit.entries.push_back(bookmark);
        edit.entriesBefore.push_back(serialized(bookmark));
    }
    if (edit.entries.size() != list.listed.size())
        unreadable(QStringLiteral("its entries could not be located"));
    edit.declared = list.declared;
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
    return localName(name) == QLatin1String(local) && namespaceAt(element, prefixOf(name)) == QLatin1String(space);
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

void declareIn(Prefixes& prefixes, const QDomElement& element)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.size(); ++i)
        if (const std::optional<QString> prefix = declaredPrefix(attributes.item(i).nodeName()))
            prefixes.insert(*prefix, attributes.item(i).nodeValue());
}

// Walks element and what it holds in the list's order, declaring into prefixes up to and including last; true once
// last was reached.
bool declareUpTo(Prefixes& prefixes, const QDomElement& element, const QDomElement& last)
{
    declareIn(prefixes, element);
    if (element == last)
        return true;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (declareUpTo(prefixes, child, last))
            return true;
    return false;
}

// The prefixes as a reader that keeps every declaration for the rest of the file knows them just after the start tag
// of last (an element of an entry).
Prefixes flatAfter(const Edit& edit, const QDomElement& last)
{
    QDomElement entry = last;
    while (!entry.parentNode().parentNode().isDocument())
        entry = entry.parentNode().toElement();
    const auto listed = std::find(edit.entries.begin(), edit.entries.end(), entry);
    Prefixes prefixes = listed == edit.entries.end() ? edit.list.flatAtEnd
                                                     : edit.list.listed[listed - edit.entries.begin()].flatBefore;
    declareUpTo(prefixes, entry, last);
    return prefixes;
}

// A new element local in the namespace, to be put into parent: first, or after all it holds. Its prefix names the
// namespace there both as XML scopes declarations and for a reader that keeps every declaration for the rest of the
// file (GLib's): one declared for it where it stands when both agree, else one that the list declares for no other
// namespace anywhere ("bookmark", "bookmark2", …), declared on the element itself, so that no other element's
// prefix changes meaning for either reader.
QDomElement created(Edit& edit, const QDomElement& parent, const char* space, const char* local, bool first)
{
    QDomElement last = parent;
    while (!first && !last.lastChildElement().isNull())
        last = last.lastChildElement();
    const Prefixes flat = flatAfter(edit, last);
    const QString wanted = QLatin1String(space);
    for (QDomElement at = parent; !at.isNull(); at = at.parentNode().toElement()) {
        const QDomNamedNodeMap attributes = at.attributes();
        for (int i = 0; i < attributes.size(); ++i) {
            const std::optional<QString> prefix = declaredPrefix(attributes.item(i).nodeName());
            if (prefix && !prefix->isEmpty() && namespaceAt(parent, *prefix) == wanted && flat.value(*prefix) == wanted)
                return edit.document.createElement(*prefix + QLatin1Char(':') + QLatin1String(local));
        }
    }
    const QString usual = wanted == QLatin1String(kMimeNamespace) ? QStringLiteral("mime") : QStringLiteral("bookmark");
    QString prefix = usual;
    for (int n = 2; !(edit.declared.value(prefix) - QSet<QString> { wanted }).isEmpty(); ++n)
        prefix = usual + QString::number(n);
    edit.declared[prefix].insert(wanted);
    QDomElement element = edit.document.createElement(prefix + QLatin1Char(':') + QLatin1String(local));
    element.setAttribute(declarationOf(prefix), wanted);
    return element;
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

// The entries of the local file path, however their URLs encode it.
std::vector<QDomElement> bookmarksOf(const Edit& edit, const QString& path)
{
    std::vector<QDomElement> found;
    for (QDomElement bookmark = edit.document.documentElement().firstChildElement(QStringLiteral("bookmark"));
         !bookmark.isNull(); bookmark = bookmark.nextSiblingElement(QStringLiteral("bookmark")))
        if (localPathOf(bookmark.attribute(QStringLiteral("href"))) == path)
            found.push_back(bookmark);
    return found;
}

// The one entry of path a note updates: the one whose URL is written as GLib writes it (the one GTK programs find),
// else the first; nothing when there is none. Its URL is then written so.
QDomElement bookmarkOf(const Edit& edit, const QString& path)
{
    const std::vector<QDomElement> found = bookmarksOf(edit, path);
    if (found.empty())
        return {};
    const QString uri = DesktopRecents::uriOf(path);
    const auto exact = std::find_if(found.begin(), found.end(),
        [&](const QDomElement& bookmark) { return bookmark.attribute(QStringLiteral("href")) == uri; });
    QDomElement bookmark = exact == found.end() ? found.front() : *exact;
    bookmark.setAttribute(QStringLiteral("href"), uri);
    return bookmark;
}

bool noteIn(Edit& edit, const QString& path)
{
    QDomDocument& document = edit.document;
    QDomElement root = document.documentElement();
    const QString time = now();
    QDomElement bookmark = bookmarkOf(edit, path);
    if (bookmark.isNull()) {
        bookmark = root.appendChild(document.createElement(QStringLiteral("bookmark"))).toElement();
        bookmark.setAttribute(QStringLiteral("href"), DesktopRecents::uriOf(path));
        bookmark.setAttribute(QStringLiteral("added"), time);
    }
    bookmark.setAttribute(QStringLiteral("modified"), time);
    bookmark.setAttribute(QStringLiteral("visited"), time);
    QDomElement metadata = metadataOf(document, bookmark, true);
    if (childNamed(metadata, kMimeNamespace, "mime-type").isNull()) {
        QDomElement type = created(edit, metadata, kMimeNamespace, "mime-type", true);
        type.setAttribute(QStringLiteral("type"), QLatin1String(DesktopRecents::projectType));
        metadata.insertBefore(type, metadata.firstChild());
    }
    QDomElement applications = childNamed(metadata, kBookmarkNamespace, "applications");
    if (applications.isNull())
        applications
            = metadata.appendChild(created(edit, metadata, kBookmarkNamespace, "applications", false)).toElement();
    QDomElement own = ownApplication(applications);
    if (own.isNull()) {
        own = applications.appendChild(created(edit, applications, kBookmarkNamespace, "application", false))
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

bool forgetOwnIn(Edit& edit)
{
    QDomElement root = edit.document.documentElement();
    bool changed = false;
    for (QDomElement bookmark : edit.entries) {
        QDomElement applications
            = childNamed(metadataOf(edit.document, bookmark, false), kBookmarkNamespace, "applications");
        if (QDomElement own = ownApplication(applications); !own.isNull()) {
            applications.removeChild(own);
            changed = true;
            if (childNamed(applications, kBookmarkNamespace, "application").isNull())
                root.removeChild(bookmark);
        }
    }
    return changed;
}

bool forgetIn(Edit& edit, const QString& path)
{
    const std::vector<QDomElement> found = bookmarksOf(edit, path);
    for (const QDomElement& bookmark : found)
        edit.document.documentElement().removeChild(bookmark);
    return !found.empty();
}

bool movedIn(Edit& edit, const QString& from, const QString& to)
{
    std::vector<QDomElement> old = bookmarksOf(edit, from);
    if (!old.empty() && bookmarksOf(edit, to).empty()) {
        old.front().setAttribute(QStringLiteral("href"), DesktopRecents::uriOf(to));
        old.erase(old.begin());
    }
    for (const QDomElement& bookmark : old)
        edit.document.documentElement().removeChild(bookmark);
    return noteIn(edit, to);
}

void append(QByteArray& bytes, QStringView text)
{
    bytes += text.toUtf8();
}

QString escapedAttribute(const QString& value)
{
    QString escaped = value.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("&#xa;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#xd;"))
        .replace(QLatin1Char('\t'), QLatin1String("&#x9;"));
    return escaped;
}

// The list after the change, as UTF-8 (the only encoding every reader of the list takes, so its declaration says so
// whatever the file declared before): the entries the change left as they were, and everything around the entries
// it worked on, as they were written; the changed entries in their places, the new ones at the end.
QByteArray written(const Edit& edit)
{
    const ListText& list = edit.list;
    const QStringView text = list.text;
    QByteArray bytes;
    bytes.reserve(text.size() + 4096);
    bytes += kDeclaration;
    if (list.declarationEnd == 0)
        bytes += '\n';
    qsizetype at = list.declarationEnd;

    const QDomElement root = edit.document.documentElement();
    std::vector<QDomElement> added;
    for (QDomElement bookmark = root.firstChildElement(QStringLiteral("bookmark")); !bookmark.isNull();
         bookmark = bookmark.nextSiblingElement(QStringLiteral("bookmark")))
        if (std::find(edit.entries.begin(), edit.entries.end(), bookmark) == edit.entries.end())
            added.push_back(bookmark);

    // Readers refuse a list whose root does not name the one XBEL version they know.
    if (list.rootEmpty || root.attribute(QStringLiteral("version")) != QLatin1String("1.0")) {
        append(bytes, text.mid(at, list.rootBegin - at));
        QString start = QStringLiteral("<xbel version=\"1.0\"");
        const QDomNamedNodeMap attributes = root.attributes();
        for (int i = 0; i < attributes.size(); ++i)
            if (attributes.item(i).nodeName() != QLatin1String("version"))
                start += QStringLiteral(" %1=\"%2\"")
                             .arg(attributes.item(i).nodeName(), escapedAttribute(attributes.item(i).nodeValue()));
        append(bytes, start + (list.rootEmpty && added.empty() ? QStringLiteral("/>") : QStringLiteral(">\n")));
        at = list.rootOpenEnd;
    }
    for (std::size_t i = 0; i < edit.entries.size(); ++i) {
        const Listed& listed = list.listed[i];
        append(bytes, text.mid(at, listed.begin - at));
        at = listed.end;
        const QDomElement& bookmark = edit.entries[i];
        if (bookmark.parentNode().isNull())
            continue;
        const QString now = serialized(bookmark);
        append(
            bytes, now == edit.entriesBefore[i] ? text.mid(listed.begin, listed.end - listed.begin) : QStringView(now));
    }
    if (!added.empty()) {
        append(bytes, text.mid(at, list.rootCloseBegin - at));
        at = list.rootCloseBegin;
        for (const QDomElement& bookmark : added)
            append(bytes, QStringLiteral("  ") + serialized(bookmark) + QLatin1Char('\n'));
        if (list.rootEmpty)
            bytes += "</xbel>";
    }
    append(bytes, text.mid(at));
    return bytes;
}

} // namespace

// Which entries of the list a change works on: those of the paths it names, and with own, those holding a record of
// Tavrin's.
struct DesktopRecents::Wanted {
    QSet<QString> paths;
    bool own = false;
};

DesktopRecents::DesktopRecents(QString file)
    : m_file(std::move(file))
{
}

QString DesktopRecents::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/recently-used.xbel");
}

QString DesktopRecents::uriOf(const QString& path)
{
    // What GLib leaves unescaped in a file URI's path (g_filename_to_uri); everything else is %XX, in capitals.
    static constexpr std::string_view kept = "!$&'()*+,-./:=@_~";
    QByteArray uri = "file://";
    for (const char byte : path.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kept.find(byte) != kept.npos)
            uri += byte;
        else
            uri += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
    }
    return QString::fromLatin1(uri);
}

template <class Change> bool DesktopRecents::update(const char* what, const Wanted& wanted, Change change) const
{
    try {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::optional<QByteArray> before = readList(m_file);
            QByteArray after;
            {
                const ListText list = scanned(before, wanted.paths, wanted.own);
                Edit changed { list, {}, {}, {}, {} };
                edit(changed);
                if (!change(changed))
                    return true;
                after = written(changed);
            }
            BundleFiles::makeOwnFolders(QFileInfo(m_file).path());
            QSaveFile saved(m_file);
            if (!saved.open(QIODevice::WriteOnly))
                throw FileError(QStringLiteral("The recently used list cannot be saved."), saved.errorString());
            if (!before)
                saved.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            saved.write(after);
            after.clear();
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
    return update("noting a project", Wanted { { clean }, false }, [&](Edit& edit) { return noteIn(edit, clean); });
}

bool DesktopRecents::noteMoved(const QString& from, const QString& to) const
{
    const QString before = BundleFiles::standardized(from);
    const QString clean = BundleFiles::standardized(to);
    return update("noting a moved project", Wanted { { before, clean }, false },
        [&](Edit& edit) { return movedIn(edit, before, clean); });
}

bool DesktopRecents::forget(const QStringList& paths) const
{
    Wanted wanted;
    for (const QString& path : paths)
        wanted.paths.insert(BundleFiles::standardized(path));
    return update("taking out entries", wanted, [&](Edit& edit) {
        bool changed = false;
        for (const QString& path : wanted.paths)
            changed = forgetIn(edit, path) || changed;
        return changed;
    });
}

bool DesktopRecents::forgetOwn() const
{
    return update("clearing Tavrin's entries", Wanted { {}, true }, [](Edit& edit) { return forgetOwnIn(edit); });
}

void DesktopRecents::noteLater(const QString& path) const
{
    orderedWrites().start([recents = *this, path] { recents.note(path); });
}

void DesktopRecents::noteMovedLater(const QString& from, const QString& to) const
{
    orderedWrites().start([recents = *this, from, to] { recents.noteMoved(from, to); });
}

void DesktopRecents::forgetLater(const QStringList& paths) const
{
    orderedWrites().start([recents = *this, paths] { recents.forget(paths); });
}

void DesktopRecents::forgetOwnLater() const
{
    orderedWrites().start([recents = *this] { recents.forgetOwn(); });
}

} // namespace tavrin
