#pragma once

#include "GifService/GifKind.h"
#include "GifService/GifResult.h"
#include "Render/ImageImport.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class GifSearch;

// The state and rules of the GIF picker, without its widgets; main thread only. The picker shows trending
// entries of the chosen kind until a query is typed, searches 350 ms after the last change of the query (at once
// on Return or a switch of kind), appends further pages as the last entry comes into view, and downloads the
// chosen entry's rendition for the insert callback.
//
// At most one first-page search runs: a newer one cancels the older, aborting its transfer, and a cancelled
// search changes nothing. The entries shown stay until a newer first page replaces them. A further page counts
// only while the kind and the entries it was asked for are still those shown, and adds only entries whose ids are
// not listed yet; its failure is silent. A failed first page empties the entries and shows its sentence; a failed
// insertion is said in the footer until the next search or click.
class GifPickerModel : public QObject {
    Q_OBJECT

public:
    static constexpr int kDebounceMs = 350;

    enum class Overlay {
        none,
        loading, // a first page loads and nothing is listed
        failed, // the last first page failed and nothing is listed: "Couldn’t load gifs" and error()
        noResults, // a search found nothing: "No Results for “query”"
    };

    // client must outlive the model. initialResults are shown instead of a first request.
    GifPickerModel(GifSearch* client, std::function<void(const ImportedImage&)> insert,
        std::vector<GifResult> initialResults = {}, QObject* parent = nullptr);
    ~GifPickerModel() override;

    // Whether the service has a key now (read afresh).
    bool isConfigured() const;

    // The picker was shown: the prepared results when nothing is listed, else a first page when nothing is listed.
    void start();
    GifKind kind() const { return m_kind; }
    void setKind(GifKind kind);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    // Return in the search field: the search at once.
    void submit();
    // The last entry came into view: asks for the next page when there is one and nothing loads; true when it did.
    bool loadMore();
    // Downloads the entry's rendition and hands it to the insert callback; ignored while an insertion runs.
    void choose(const GifResult& result);
    // A file chosen in the file panel: inserted when ImageImport::fromChosenFile takes it (a whole picture within
    // the decoding limits); otherwise nothing is inserted and insertionFailure names the file and says why.
    void chooseFile(const QString& path);
    // The picker closed: the failed insertion is no longer said.
    void forgetInsertionFailure();

    const std::vector<GifResult>& results() const { return m_results; }
    int page() const { return m_page; }
    bool hasNext() const { return m_hasNext; }
    bool isLoading() const { return m_searching || m_loadingMore; }
    bool isLoadingMore() const { return m_loadingMore; }
    // A search waits for the pause after typing.
    bool isSearchScheduled() const { return m_debounce.isActive(); }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& inserting() const { return m_inserting; }
    const std::optional<QString>& insertionFailure() const { return m_insertionFailure; }
    Overlay overlay() const;
    // "Trending" without a query, "Click to add at the playhead" with one, or the failed insertion's sentence.
    QString footerText() const;
    // The search field's placeholder: "Search GIFs", "Search stickers".
    QString placeholder() const;
    // The title of the failure view: "Couldn’t load gifs", "Couldn’t load stickers".
    QString failureTitle() const;

signals:
    // Any of the values above changed.
    void changed();

private:
    void reload(bool debounce);
    void search();
    std::optional<QString> trimmedQuery() const;

    GifSearch* m_client;
    std::function<void(const ImportedImage&)> m_insert;
    std::vector<GifResult> m_initialResults;

    GifKind m_kind = GifKind::gifs;
    QString m_query;
    std::vector<GifResult> m_results;
    int m_page = 1;
    bool m_hasNext = false;
    bool m_searching = false;
    bool m_loadingMore = false;
    std::optional<QString> m_error;
    std::optional<QString> m_inserting;
    std::optional<QString> m_insertionFailure;

    QTimer m_debounce;
    QFuture<GifPage> m_search; // the running first-page search
    quint64 m_searchNumber = 0; // counts first-page searches, so an older one's end is recognised
    quint64 m_listNumber = 0; // counts replacements of the list, so a late further page is recognised
};

} // namespace tavrin
