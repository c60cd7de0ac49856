#pragma once

#include "GifService/GifKind.h"
#include "GifService/GifResult.h"
#include "Render/ImageImport.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavrin {

// Where the GIF service client finds its settings and how it connects.
struct GifServiceConnection {
    // The user's settings file (INI): "KlipyAPIKey", the service key when the environment gives none;
    // "KlipyBaseURL", the service's address (https only; GifSearch::kDefaultBaseURL when absent); and
    // "klipyCustomerID", the customer id, written once. The key is only ever read. A file that is no regular file
    // (a link, a FIFO, a device) is neither read nor written.
    QString settingsFile;
    // The certificate authorities trusted for the service and its media; absent: the system's. The peer is
    // always verified.
    std::optional<QList<QSslCertificate>> trustedAuthorities;
    // A transfer during which no byte moves for this long fails as timed out.
    int transferTimeoutMs = 60'000;
    // A transfer not ended this long after it began fails as timed out too, however its bytes trickle in.
    int totalTimeoutMs = 300'000;
};

// The client of the KLIPY web service: searched and trending GIFs and stickers a page at a time, and the
// downloads of their thumbnails and renditions. Lives on the main thread, which its futures finish on.
//
// The key comes from the environment variable TAVRIN_KLIPY_API_KEY, else from "KlipyAPIKey" in the settings file,
// read afresh for every request. It is never compiled in, written, logged or put into an error: it travels only
// as one percent-encoded segment of a request's path, and since the URL therefore holds it, no failure's
// sentence or detail names a URL. Nothing is retried or logged.
//
// Every transfer is a plain GET over https with the peer verified, following redirects only to https, and
// fails when no byte moves for the connection's time-out, or when it has not ended within its total time. Failures are GifSearchFailure: no key or no usable
// address (notConfigured, before any connection), the service's refusal (service), and the transport's own
// (unreachable, timedOut, insecure). Cancelling a returned future aborts its transfer; the future then ends
// cancelled, with no exception.
class GifSearch : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kDefaultBaseURL = "https://api.klipy.com/api/v1/";
    static constexpr const char* kKeyVariable = "TAVRIN_KLIPY_API_KEY";
    static constexpr const char* kKeySetting = "KlipyAPIKey";
    static constexpr const char* kBaseURLSetting = "KlipyBaseURL";
    static constexpr const char* kCustomerIDSetting = "klipyCustomerID";
    static constexpr int kPerPage = 30;
    // The largest answer to a page request, and the largest rendition and thumbnail downloaded.
    static constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxRenditionBytes = 50 * 1024 * 1024;
    static constexpr qint64 kMaxThumbnailBytes = 10 * 1024 * 1024;

    explicit GifSearch(GifServiceConnection connection, QObject* parent = nullptr);
    ~GifSearch() override;

    // The key rule: each value present is trimmed of spaces and tabs (not line breaks); the first that is then
    // not empty and does not begin with "$(" (an unexpanded build variable) is the key.
    static std::optional<QString> chooseKey(
        const std::optional<QString>& environment, const std::optional<QString>& settings);
    // The key as the environment and the settings file give it now.
    std::optional<QString> apiKey() const;
    // The customer id sent with every request: the stored one, or a new upper-case UUID stored on first use.
    QString customerID() const;

    // The address of one page: base, the key as one path segment, the kind, the endpoint; then the query items
    // customer_id, page, per_page (30), content_filter (medium), locale and, with a query, q, each value fully
    // percent-encoded.
    static QUrl pageURL(const QUrl& base, const QString& key, GifKind kind, const QString& endpoint,
        const std::optional<QString>& query, int page, const QString& customerID, const QString& locale);

    // One page of "trending" (no query) or "search" (the query, trimmed by the caller), counting from 1. An
    // answer of 200 is decoded by GifResponse::decode (its failures pass on); any other status fails with the
    // body's first error message, else "The GIF service returned HTTP <status>.".
    QFuture<GifPage> request(GifKind kind, const QString& endpoint, const std::optional<QString>& query, int page);

    // The bytes at an https URL, when the answer's status is 2xx and it holds at most maxBytes (larger answers
    // are aborted as soon as that shows). Other statuses fail as "The GIF service returned HTTP <status>.".
    QFuture<QByteArray> download(const QUrl& url, qint64 maxBytes);

    // The chosen entry's rendition as an image to insert: its bytes, unchanged, counted only when they describe
    // as a GIF or WebP picture (ImageImport::fromBytes); the extension is the one the bytes show, the aspect
    // the entry's when finite and positive, else the picture's.
    QFuture<ImportedImage> downloadRendition(const GifResult& result);

private:
    template <class T>
    QFuture<T> fetch(const QUrl& url, qint64 maxBytes, std::function<T(int status, const QByteArray& body)> interpret);
    QNetworkReply* get(const QUrl& url);

    GifServiceConnection m_connection;
    QNetworkAccessManager* m_network;
};

} // namespace tavrin
