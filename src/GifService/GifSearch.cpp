/*
 * Fetches pages and pictures over https and hands them out as futures. request() gathers key,
 * address and customer id, builds the URL with pageURL() and passes it to fetch(); download() goes
 * there directly, and downloadRendition() adds a check of the bytes. fetch() runs the one transfer
 * they share: get() starts it, a timer and a size check may abort it, and its finished signal
 * settles the promise. The caller's interpret function turns status and body into a value or
 * throws, and what is thrown ends up in the future.
 */
#include "GifService/GifSearch.h"

#include "GifService/GifResponse.h"
#include "GifService/GifSearchFailure.h"
#include "Support/AtomicFile.h"
#include "Support/Error.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSettings>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>

#include <cmath>

namespace tavrin {

namespace {

// QString::trimmed() would take line breaks as well, which the key rule leaves in place.
QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// A string stored under the key, or none (missing, or of another type, or a settings file that may not be used).
std::optional<QString> storedString(const QString& settingsFile, const char* key)
{
    if (!AtomicFile::mayHandOver(settingsFile))
        return std::nullopt;
    const QVariant value = QSettings(settingsFile, QSettings::IniFormat).value(QLatin1String(key));
    // An unquoted INI value with a comma in it reads back as a list of strings, so it counts as
    // missing here.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The service's address from the settings; an address that is no https URL is refused before anything is sent.
QUrl baseURL(const QString& settingsFile)
{
    const QString text = storedString(settingsFile, GifSearch::kBaseURLSetting)
                             .value_or(QString::fromLatin1(GifSearch::kDefaultBaseURL))
                             .trimmed();
    QUrl url(text, QUrl::StrictMode);
    // An address that cannot be parsed or has no host counts as not configured; only one that
    // names a host gets as far as the https check.
    if (!url.isValid() || url.host().isEmpty())
        throw GifSearchFailure::notConfigured();
    if (url.scheme() != QLatin1String("https"))
        throw GifSearchFailure::insecure(QStringLiteral("the service's address is not https"));
    // pageURL() appends to this address as text, so a query or fragment must go and the path must
    // end in a slash: "/api/v1" becomes "/api/v1/".
    url = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

// Gives the enumerator's own name, such as "HostNotFoundError", which tells the cause without
// naming the URL.
QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// The failure of a transfer that ended without a usable answer (network and proxy errors), or none when the
// server answered (its status then decides). The reply's own error text is never used: it holds the URL.
std::optional<GifSearchFailure> transportFailure(const QNetworkReply& reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    switch (error) {
    case QNetworkReply::NoError:
        return std::nullopt;
    // Qt 6.4 ends a transfer whose time-out passed by aborting it; a cancel by the caller never gets here.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return GifSearchFailure::timedOut();
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return GifSearchFailure::insecure(errorName(error));
    default:
        break;
    }
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Qt numbers the network and proxy errors below ContentAccessDenied and the errors derived
    // from an HTTP status from there on. A 404 therefore arrives as an error with a status and
    // yields none here, so that interpret sees the 404 and its body. Without a status there was no
    // answer to interpret.
    if (error < QNetworkReply::ContentAccessDenied || !answered)
        return GifSearchFailure::unreachable(errorName(error));
    return std::nullopt;
}

// Encoding each value keeps its own separators from splitting the query: "cats & dogs" becomes
// "cats%20%26%20dogs".
void addQueryItem(QByteArray& query, const char* name, const QString& value)
{
    if (!query.isEmpty())
        query += '&';
    query += name;
    query += '=';
    query += QUrl::toPercentEncoding(value);
}

} // namespace

GifSearch::GifSearch(GifServiceConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_network(new QNetworkAccessManager(this))
{
}

GifSearch::~GifSearch() = default;

std::optional<QString> GifSearch::chooseKey(
    const std::optional<QString>& environment, const std::optional<QString>& settings)
{
    for (const std::optional<QString>& value : { environment, settings }) {
        if (!value)
            continue;
        // A value that is blank or begins with "$(" does not end the search: an environment value
        // of two spaces with "abc" in the settings gives "abc".
        const QString key = trimmedOfSpacesAndTabs(*value);
        if (!key.isEmpty() && !key.startsWith(QLatin1String("$(")))
            return key;
    }
    return std::nullopt;
}

std::optional<QString> GifSearch::apiKey() const
{
    // A variable that is set but empty is passed on as a value; chooseKey() skips it and goes on
    // to the settings.
    std::optional<QString> environment;
    if (qEnvironmentVariableIsSet(kKeyVariable))
        environment = qEnvironmentVariable(kKeyVariable);
    return chooseKey(environment, storedString(m_connection.settingsFile, kKeySetting));
}

// Though const, this may write the settings file. When the file may not be used, nothing is read
// or stored, and each call returns a new id.
QString GifSearch::customerID() const
{
    if (const std::optional<QString> stored = storedString(m_connection.settingsFile, kCustomerIDSetting);
        stored && !stored->isEmpty())
        return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (AtomicFile::mayHandOver(m_connection.settingsFile)) {
        QSettings settings(m_connection.settingsFile, QSettings::IniFormat);
        settings.setValue(QLatin1String(kCustomerIDSetting), id);
        settings.sync();
    }
    return id;
}

QUrl GifSearch::pageURL(const QUrl& base, const QString& key, GifKind kind, const QString& endpoint,
    const std::optional<QString>& query, int page, const QString& customerID, const QString& locale)
{
    // Works on encoded bytes throughout. A slash in the key becomes "%2F" and stays within its one
    // segment, and fromEncoded() takes the escapes as they are instead of encoding them again.
    QByteArray address = base.toEncoded();
    address += QUrl::toPercentEncoding(key) + '/' + toString(kind).toLatin1() + '/' + QUrl::toPercentEncoding(endpoint);
    QByteArray items;
    addQueryItem(items, "customer_id", customerID);
    addQueryItem(items, "page", QString::number(page));
    addQueryItem(items, "per_page", QString::number(kPerPage));
    addQueryItem(items, "content_filter", QStringLiteral("medium"));
    addQueryItem(items, "locale", locale);
    if (query)
        addQueryItem(items, "q", *query);
    return QUrl::fromEncoded(address + '?' + items, QUrl::StrictMode);
}

// The caller owns the reply and must delete it; fetch() does so when it finishes. A redirect from
// https to http ends it with InsecureRedirectError, which transportFailure() reports as insecure.
QNetworkReply* GifSearch::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_connection.transferTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // This replaces the system's authorities for the request and does not add to them.
    if (m_connection.trustedAuthorities)
        tls.setCaCertificates(*m_connection.trustedAuthorities);
    request.setSslConfiguration(tls);
    return m_network->get(request);
}

// The promise and both flags are shared pointers because the slots outlive this call, and a
// QPromise itself can only be moved.
template <class T>
QFuture<T> GifSearch::fetch(const QUrl& url, qint64 maxBytes, std::function<T(int, const QByteArray&)> interpret)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QNetworkReply* reply = get(url);
    // An abort ends the reply with the same error whatever its cause, so these two flags record
    // why it was made.
    auto tooLarge = std::make_shared<bool>(false);
    // The idle time-out alone lets a server that sends a byte now and then hold the transfer for ever.
    auto overTime = std::make_shared<bool>(false);
    // The timer is the reply's child and goes with it, so it cannot fire for a deleted reply.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, overTime] {
        *overTime = true;
        // The flag is set before the abort because abort() can emit finished before it returns,
        // and that slot reads the flag.
        reply->abort();
    });
    deadline->start(m_connection.totalTimeoutMs);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes, tooLarge](qint64 received, qint64 total) {
        // The announced total lets an oversized answer fail early; it is -1 when unknown, and then
        // the count of bytes received decides. The flag also keeps a further progress signal from
        // aborting again.
        if (!*tooLarge && (received > maxBytes || total > maxBytes)) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, promise, tooLarge, overTime, maxBytes, interpret] {
        reply->deleteLater();
        if (!promise->isCanceled()) {
            try {
                // The flags come before transportFailure(), which would report the aborted reply
                // of an oversized answer as timed out.
                if (*overTime)
                    throw GifSearchFailure::timedOut();
                if (*tooLarge)
                    throw GifSearchFailure::tooLarge(maxBytes);
                if (std::optional<GifSearchFailure> failure = transportFailure(*reply))
                    throw *failure;
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // An exception from interpret, such as a decoding failure, is caught below and
                // ends the future like a failed transfer.
                promise->addResult(interpret(status, reply->readAll()));
            } catch (...) {
                promise->setException(std::current_exception());
            }
        }
        // Reached on success, failure and cancel alike; without it a caller waiting on the future
        // would wait for ever.
        promise->finish();
    });
    // A cancel of the future aborts the transfer; its end then finds the promise cancelled.
    auto* watcher = new QFutureWatcher<T>(reply);
    connect(watcher, &QFutureWatcherBase::canceled, reply, &QNetworkReply::abort);
    // Set after the connection, so that a cancel cannot slip in between unnoticed.
    watcher->setFuture(promise->future());
    return promise->future();
}

QFuture<GifPage> GifSearch::request(
    GifKind kind, const QString& endpoint, const std::optional<QString>& query, int page)
{
    QUrl url;
    try {
        const std::optional<QString> key = apiKey();
        if (!key)
            throw GifSearchFailure::notConfigured();
        url = pageURL(baseURL(m_connection.settingsFile), *key, kind, endpoint, query, page, customerID(),
            QLocale::system().name());
    } catch (const GifSearchFailure&) {
        // A failure found before any transfer also comes through the future, so callers handle
        // GifSearchFailure in one place.
        return QtFuture::makeExceptionalFuture<GifPage>(std::current_exception());
    }
    return fetch<GifPage>(url, kMaxPageBytes, [kind](int status, const QByteArray& body) {
        if (status == 200)
            return GifResponse::decode(body, kind);
        if (const std::optional<QString> message = GifResponse::errorMessage(body))
            throw GifSearchFailure::service(*message);
        throw GifSearchFailure::httpStatus(status);
    });
}

QFuture<QByteArray> GifSearch::download(const QUrl& url, qint64 maxBytes)
{
    // The redirect policy covers only later hops, so the first address is checked here.
    if (url.scheme() != QLatin1String("https"))
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(GifSearchFailure::insecure(QStringLiteral("not an https address"))));
    return fetch<QByteArray>(url, maxBytes, [](int status, const QByteArray& body) {
        if (status < 200 || status > 299)
            throw GifSearchFailure::httpStatus(status);
        return body;
    });
}

QFuture<ImportedImage> GifSearch::downloadRendition(const GifResult& result)
{
    // Runs directly when the download finishes; a failed download skips this step and passes its
    // exception on.
    return download(result.fullURL, kMaxRenditionBytes).then(QtFuture::Launch::Sync, [result](const QByteArray& bytes) {
        std::optional<ImportedImage> image = ImageImport::fromBytes(bytes);
        // The bytes decide, not the entry's extension: an entry marked "webp" that holds a GIF is
        // accepted as a GIF.
        if (!image || (image->fileExtension != QLatin1String("gif") && image->fileExtension != QLatin1String("webp")))
            throw GifSearchFailure::notAPicture();
        // An aspect of 0 means unknown, so the one read from the picture stays.
        if (std::isfinite(result.aspect) && result.aspect > 0)
            image->aspect = result.aspect;
        return *image;
    });
}

} // namespace tavrin
