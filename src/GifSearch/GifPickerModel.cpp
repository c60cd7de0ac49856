/*
 * Keeps the picker's state and changes it by three kinds of work: first-page searches, further
 * pages and insertions. Each change ends in changed, after which the view reads the values again.
 * Requests end later, in continuations that compare the numbers they captured with the current
 * ones, so a late answer cannot overwrite newer state.
 */
#include "GifSearch/GifPickerModel.h"

#include "GifService/FutureEnding.h"
#include "GifService/GifSearch.h"
#include "Support/Continuation.h"
#include "Support/Error.h"

#include <QSet>

namespace tavrin {

namespace {

// Rethrows the stored exception to learn its type. failure must not be null and must hold an Error
// or a std::exception; another type would leave this function.
QString sentence(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

} // namespace

GifPickerModel::GifPickerModel(GifSearch* client, std::function<void(const ImportedImage&)> insert,
    std::vector<GifResult> initialResults, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_insert(std::move(insert))
    , m_initialResults(std::move(initialResults))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &GifPickerModel::search);
}

GifPickerModel::~GifPickerModel()
{
    m_search.cancel();
}

bool GifPickerModel::isConfigured() const
{
    return m_client->apiKey().has_value();
}

void GifPickerModel::start()
{
    if (!m_results.empty())
        return;
    // The prepared results are copied, not moved, so they can be shown again if a failed search
    // empties the list. In a new model m_hasNext is still false, so they ask for no further page.
    if (!m_initialResults.empty()) {
        m_results = m_initialResults;
        ++m_listNumber;
        emit changed();
        return;
    }
    reload(false);
}

// The query is kept and searched at once in the new kind.
void GifPickerModel::setKind(GifKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit changed();
    reload(false);
}

void GifPickerModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
    reload(true);
}

void GifPickerModel::submit()
{
    reload(false);
}

std::optional<QString> GifPickerModel::trimmedQuery() const
{
    const QString trimmed = m_query.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

void GifPickerModel::reload(bool debounce)
{
    // The older search ends here: its transfer is aborted and its end changes nothing.
    m_search.cancel();
    // Counted here as well as in search(), so an old end is recognised during the pause too: if
    // search 2 runs, a typed letter makes the number 3 and the timer's search takes 4.
    ++m_searchNumber;
    // Return within the pause searches at once; a timer left running would search a second time.
    m_debounce.stop();
    // A cancelled search returns before it clears this flag, so it is cleared here.
    m_searching = false;
    m_insertionFailure.reset();
    if (debounce) {
        // Each change starts the pause anew: letters at 0, 200 and 400 ms give one search, at 750
        // ms.
        m_debounce.start();
        emit changed();
    } else {
        search();
    }
}

void GifPickerModel::search()
{
    const quint64 number = ++m_searchNumber;
    const std::optional<QString> query = trimmedQuery();
    m_searching = true;
    m_search = m_client->request(m_kind, query ? QStringLiteral("search") : QStringLiteral("trending"), query, 1);
    emit changed();
    continueLater(m_search, this, [this, number](QFuture<GifPage> future) {
        const FutureEnding<GifPage> ending = endingOf(future);
        // Leaves before touching m_searching, which by now may belong to a newer search.
        if (number != m_searchNumber || ending.cancelled())
            return;
        m_searching = false;
        if (ending.value) {
            m_results = ending.value->results;
            m_hasNext = ending.value->hasNext;
            m_page = 1;
            m_error.reset();
        } else {
            m_results.clear();
            m_error = sentence(ending.failure);
        }
        // Raised after a failure too, so a further page asked for the earlier list is dropped.
        ++m_listNumber;
        emit changed();
    });
}

bool GifPickerModel::loadMore()
{
    if (!m_hasNext || isLoading())
        return false;
    const GifKind kind = m_kind;
    const quint64 list = m_listNumber;
    const int next = m_page + 1;
    const std::optional<QString> query = trimmedQuery();
    m_loadingMore = true;
    const QFuture<GifPage> more
        = m_client->request(kind, query ? QStringLiteral("search") : QStringLiteral("trending"), query, next);
    emit changed();
    continueLater(more, this, [this, kind, list, next](QFuture<GifPage> future) {
        // Cleared even when the page is then dropped, or loadMore() would refuse from then on.
        m_loadingMore = false;
        // A failed page is asked for again when the last entry next comes into view.
        const FutureEnding<GifPage> ending = endingOf(future);
        if (ending.value && kind == m_kind && list == m_listNumber) {
            QSet<QString> listed;
            for (const GifResult& result : m_results)
                listed.insert(result.id);
            for (const GifResult& result : ending.value->results) {
                // Ids are added as they come, so repeats within the page are caught too: with a
                // and b listed, a page of b, c, c adds one c.
                if (!listed.contains(result.id)) {
                    listed.insert(result.id);
                    m_results.push_back(result);
                }
            }
            m_hasNext = ending.value->hasNext;
            // Moves on only with an accepted page, so a failed one is asked for again under the
            // same number.
            m_page = next;
        }
        emit changed();
    });
    return true;
}

void GifPickerModel::choose(const GifResult& result)
{
    if (m_inserting)
        return;
    m_inserting = result.id;
    m_insertionFailure.reset();
    emit changed();
    continueLater(m_client->downloadRendition(result), this, [this](QFuture<ImportedImage> future) {
        // Cleared before the signal and the callback, so both find the model ready for another
        // choice.
        m_inserting.reset();
        const FutureEnding<ImportedImage> ending = endingOf(future);
        if (ending.failure)
            m_insertionFailure = sentence(ending.failure);
        emit changed();
        // The callback comes last, and no member is used after it returns.
        if (ending.value && m_insert)
            m_insert(*ending.value);
    });
}

void GifPickerModel::chooseFile(const QString& path)
{
    QString refusal;
    const std::optional<ImportedImage> image = ImageImport::fromChosenFile(path, &refusal);
    // A file that is taken gives no failure here, which also clears an earlier one.
    const std::optional<QString> failure = image ? std::nullopt : std::optional(refusal);
    if (m_insertionFailure != failure) {
        m_insertionFailure = failure;
        emit changed();
    }
    if (image && m_insert)
        m_insert(*image);
}

void GifPickerModel::forgetInsertionFailure()
{
    if (!m_insertionFailure)
        return;
    m_insertionFailure.reset();
    emit changed();
}

// The order decides: listed entries hide the other states, and loading hides an older error. With
// nothing listed and "cat" just typed, the scheduled search keeps "No Results" away until it has
// ended.
GifPickerModel::Overlay GifPickerModel::overlay() const
{
    if (!m_results.empty())
        return Overlay::none;
    if (isLoading())
        return Overlay::loading;
    if (m_error)
        return Overlay::failed;
    if (trimmedQuery() && !isSearchScheduled())
        return Overlay::noResults;
    return Overlay::none;
}

QString GifPickerModel::footerText() const
{
    if (m_insertionFailure)
        return *m_insertionFailure;
    return m_query.isEmpty() ? QStringLiteral("Trending") : QStringLiteral("Click to add at the playhead");
}

QString GifPickerModel::placeholder() const
{
    return m_kind == GifKind::gifs ? QStringLiteral("Search GIFs") : QStringLiteral("Search stickers");
}

QString GifPickerModel::failureTitle() const
{
    return QStringLiteral("Couldn\u2019t load ") + gifKindTitle(m_kind).toLower();
}

} // namespace tavrin
