/*
 * Tracks the project bundles in use from two sources: weak pointers to open documents, whose paths
 * are read at each query, and a plain list of held paths. A handle stands for one entry of that
 * list and takes it out when released or destroyed.
 */
#include "Project/OpenDocuments.h"

#include "Project/BundleFiles.h"
#include "Project/ProjectDocument.h"

#include <algorithm>

namespace tavrin {

OpenDocuments::Hold::Hold(OpenDocuments* registry, QString bundle)
    : m_registry(registry)
    , m_bundle(std::move(bundle))
{
}

OpenDocuments::Hold::Hold(Hold&& other) noexcept
    : m_registry(std::move(other.m_registry))
    , m_bundle(std::move(other.m_bundle))
{
    // The emptied handle's destructor must not take out the entry that now belongs to this one.
    other.m_registry = nullptr;
}

OpenDocuments::Hold& OpenDocuments::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        // Gives up this handle's own entry while m_bundle still names it.
        release();
        m_registry = std::move(other.m_registry);
        m_bundle = std::move(other.m_bundle);
        other.m_registry = nullptr;
    }
    return *this;
}

OpenDocuments::Hold::~Hold()
{
    release();
}

void OpenDocuments::Hold::release()
{
    // Takes out one entry only: with two holds on a bundle, the first release leaves it busy.
    if (m_registry)
        m_registry->m_held.removeOne(m_bundle);
    m_registry = nullptr;
}

OpenDocuments::OpenDocuments(QObject* parent)
    : QObject(parent)
{
}

void OpenDocuments::add(ProjectDocument* document)
{
    if (!document || std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end())
        return;
    m_documents.emplace_back(document);
    // The connection outlives remove(), so the list is checked at each signal and a document no
    // longer listed announces nothing.
    connect(document, &ProjectDocument::filePathChanged, this, [this, moved = QPointer(document)] {
        if (std::find(m_documents.begin(), m_documents.end(), moved) != m_documents.end())
            emit bundleMoved();
    });
}

void OpenDocuments::remove(ProjectDocument* document)
{
    std::erase_if(m_documents, [&](const QPointer<ProjectDocument>& d) { return d == document || !d; });
}

std::vector<ProjectDocument*> OpenDocuments::documents() const
{
    std::vector<ProjectDocument*> alive;
    for (const QPointer<ProjectDocument>& document : m_documents) {
        if (document)
            alive.push_back(document);
    }
    return alive;
}

OpenDocuments::Hold OpenDocuments::hold(const QString& bundle)
{
    m_held.append(bundle);
    return Hold(this, bundle);
}

QStringList OpenDocuments::bundlesInUse() const
{
    QStringList bundles = m_held;
    for (ProjectDocument* document : documents())
        bundles.append(document->project().url);
    return bundles;
}

bool OpenDocuments::isInUse(const QString& bundle) const
{
    const QStringList inUse = bundlesInUse();
    return std::any_of(inUse.begin(), inUse.end(), [&](const QString& b) { return BundleFiles::same(b, bundle); });
}

} // namespace tavrin
