/*
 * Keeps one plain pointer for the application; installing another source replaces it without
 * deleting the former one.
 */
#include "Support/ThumbnailSource.h"

namespace tavrin {

namespace {

ThumbnailSource* g_shared = nullptr;

} // namespace

ThumbnailSource* ThumbnailSource::shared()
{
    return g_shared;
}

void ThumbnailSource::install(ThumbnailSource* source)
{
    g_shared = source;
}

} // namespace tavrin
