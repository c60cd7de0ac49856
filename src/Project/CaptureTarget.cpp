/*
 * Converts a capture target to JSON and back, and gives it an equality and a hash that agree. The
 * JSON object has one key naming the case, with that case's payload under it, so the reader picks
 * the variant alternative from the key and the writer does the reverse. Equality and hashing both
 * normalise a region's rectangle first; a change to one must be matched in the other.
 */
#include "Project/CaptureTarget.h"

#include <QHashFunctions>

namespace tavrin {

bool CaptureTarget::Region::operator==(const Region& other) const
{
    // Exact comparison (QRectF's own operator is fuzzy), so that hashing can agree with it.
    const QRectF a = rect.normalized();
    // A rectangle at (10, 10) of size -4 by 6 normalises to (6, 10) of size 4 by 6, so the two
    // forms compare equal.
    const QRectF b = other.rect.normalized();
    return displayID == other.displayID && a.x() == b.x() && a.y() == b.y() && a.width() == b.width()
        && a.height() == b.height();
}

CaptureTarget CaptureTarget::fromJson(const JsonReader& reader)
{
    // The case numbers below are positions in this list, so the two must change together.
    const auto [index, payload] = reader.oneOf({"display", "window", "region"});
    switch (index) {
    case 0:
        return Display{payload.get<quint32>("id")};
    case 1:
        return Window{payload.get<quint32>("id"), payload.get<QString>("title"), payload.get<QString>("app")};
    default:
        return Region{payload.get<quint32>("displayID"), payload.get<QRectF>("rect")};
    }
}

QJsonValue CaptureTarget::toJson() const
{
    if (const auto* display = as<Display>())
        return json::oneKey("display", QJsonObject{{"id", json::encode(display->id)}});
    if (const auto* window = as<Window>()) {
        return json::oneKey("window", QJsonObject{{"id", json::encode(window->id)},
                                                  {"title", window->title},
                                                  {"app", window->app}});
    }
    const Region& region = std::get<Region>(value);
    return json::oneKey("region", QJsonObject{{"displayID", json::encode(region.displayID)},
                                              {"rect", json::fromRect(region.rect)}});
}

size_t qHash(const CaptureTarget& target, size_t seed) noexcept
{
    // The case index goes in first, so a display and a window with the same id are hashed from
    // different seeds.
    seed = qHashMulti(seed, target.value.index());
    if (const auto* display = target.as<CaptureTarget::Display>())
        return qHashMulti(seed, display->id);
    if (const auto* window = target.as<CaptureTarget::Window>())
        return qHashMulti(seed, window->id, window->title, window->app);
    // The function is noexcept: a new alternative without its own branch above would end the
    // program here.
    const auto& region = std::get<CaptureTarget::Region>(target.value);
    const QRectF rect = region.rect.normalized();
    // + 0.0 folds -0 into 0, which compare equal.
    return qHashMulti(seed, region.displayID, rect.x() + 0.0, rect.y() + 0.0, rect.width() + 0.0,
                      rect.height() + 0.0);
}

} // namespace tavrin
