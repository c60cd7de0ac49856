#pragma once

#include "Support/Json.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace tavrin {

// One kept clip of the edit: a source range of one movie played at its own speed. The movie is capture.mov
// when source is absent, else the file of that name in the bundle's clips folder.
struct ClipSegment {
    QUuid id = QUuid::createUuid();
    double start = 0; // source seconds
    double end = 0;   // source seconds; normally end >= start
    double speed = 1; // stored as given; lengths floor it at minimumSpeed
    std::optional<QString> source;
    std::optional<QString> label; // display name of an inserted clip

    bool operator==(const ClipSegment&) const = default;

    // The speeds the timeline offers.
    static constexpr std::array<double, 8> speedChoices{0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4};
    // Lengths treat any speed at or below this (zero and negative included) as this.
    static constexpr double minimumSpeed = 0.01;

    bool isFromRecording() const { return !source.has_value(); }
    double effectiveSpeed() const { return speed > minimumSpeed ? speed : minimumSpeed; }
    // end - start, or 0 when the range is reversed.
    double sourceLength() const { return end - start >= 0 ? end - start : 0; }
    double outputLength() const { return sourceLength() / effectiveSpeed(); }

    // "start" and "end" are required; "id" defaults to a fresh UUID and "speed" to 1. "source" must be a
    // plain file name.
    static ClipSegment fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
