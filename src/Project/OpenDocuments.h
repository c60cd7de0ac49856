#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavrin {

class ProjectDocument;

// The project bundles the application is using right now, which housekeeping (the recordings library's
// auto-clear and its Trash) must leave alone: the bundles of the open documents, and bundles that other work
// holds (an export in progress, the quick-export widget showing one). The editor windows add their documents;
// exports and the quick-export widget take holds. One instance, made by the application; main thread only.
class OpenDocuments : public QObject {
    Q_OBJECT

public:
    // A bundle held busy for as long as the handle lives (move-only). A default-made handle holds nothing.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

        void release();

    private:
        friend class OpenDocuments;
        Hold(OpenDocuments* registry, QString bundle);

        QPointer<OpenDocuments> m_registry;
        QString m_bundle;
    };

    explicit OpenDocuments(QObject* parent = nullptr);

    // A document is listed until it is removed or destroyed; its bundle is read when asked, so a rename or a
    // save under a new bundle is followed, and announced by bundleMoved.
    void add(ProjectDocument* document);
    void remove(ProjectDocument* document);
    std::vector<ProjectDocument*> documents() const;

    // Marks a bundle busy until the returned handle goes; holds of one bundle add up.
    [[nodiscard]] Hold hold(const QString& bundle);

    // The bundle is open in a document or held; paths compared with symbolic links, "." and ".." resolved.
    bool isInUse(const QString& bundle) const;
    // The bundles of the open documents and the held ones.
    QStringList bundlesInUse() const;

signals:
    // A listed document's bundle took another path: renamed, or saved as a new bundle (one replaced included).
    void bundleMoved();

private:
    std::vector<QPointer<ProjectDocument>> m_documents;
    QStringList m_held; // one entry per hold
};

} // namespace tavrin
