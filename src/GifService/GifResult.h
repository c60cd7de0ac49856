#pragma once

#include <QString>
#include <QUrl>

#include <vector>

namespace tavrin {

// One usable entry of a page of the GIF service: what a thumbnail and an insertion need.
struct GifResult {
    QString id; // the entry's identity within the service
    QString title; // empty when the service gives none
    QUrl previewURL; // a small animated GIF for the thumbnail; https
    QUrl fullURL; // the rendition to download and insert; https
    QString fileExtension; // "gif" or "webp": the format of fullURL
    double aspect = 1; // width / height of the fullURL rendition, as the service states it

    bool operator==(const GifResult&) const = default;
};

// One decoded page: the usable entries in the service's order, and whether the service offers a further page.
struct GifPage {
    std::vector<GifResult> results;
    bool hasNext = false;

    bool operator==(const GifPage&) const = default;
};

} // namespace tavrin
