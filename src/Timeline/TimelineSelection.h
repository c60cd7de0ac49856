#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace tavrin {

// What is selected in an editor: nothing, one clip of the cut list, one or more annotations, one automatic zoom
// segment or one audio row. A plain value, never stored. Only annotations form a multi-selection; selecting
// anything else replaces the selection. Two selections are equal when they are the same case with equal
// payloads (annotation sets compared as sets), so clip(u) never equals zoom(u); the hash agrees with that.
class TimelineSelection {
public:
    struct Clip {
        QUuid id;
        bool operator==(const Clip&) const = default;
    };
    struct Annotations {
        QSet<QUuid> ids; // never empty
        bool operator==(const Annotations&) const = default;
    };
    struct Zoom {
        QUuid id;
        bool operator==(const Zoom&) const = default;
    };
    struct Audio {
        QString rowId;
        bool operator==(const Audio&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };

    TimelineSelection() = default;
    static TimelineSelection clip(const QUuid& id) { return TimelineSelection(Clip { id }); }
    // An empty set gives none, so no selection ever holds an empty set.
    static TimelineSelection annotations(QSet<QUuid> ids);
    static TimelineSelection annotation(const QUuid& id) { return annotations({ id }); }
    static TimelineSelection zoom(const QUuid& id) { return TimelineSelection(Zoom { id }); }
    static TimelineSelection audio(const QString& rowId) { return TimelineSelection(Audio { rowId }); }
    static TimelineSelection none() { return {}; }

    bool operator==(const TimelineSelection&) const = default;

    bool isNone() const { return std::holds_alternative<None>(m_value); }
    std::optional<QUuid> clipId() const;
    std::optional<QUuid> zoomId() const;
    std::optional<QString> audioRowId() const;
    // The selected annotations; empty for every other case.
    QSet<QUuid> annotationIds() const;
    bool holdsAnnotation(const QUuid& id) const;

    // The one selected annotation: absent for a set of two or more and for every other case.
    std::optional<QUuid> soleAnnotation() const;
    // Shift-click: the annotation set (empty for any other case) with the id added, or taken out when it was
    // there; none when that leaves the set empty.
    TimelineSelection toggling(const QUuid& id) const;
    // The id taken out of an annotation set that holds it (none when nothing is left); any other selection,
    // and a set without the id, comes back unchanged.
    TimelineSelection removing(const QUuid& id) const;

    size_t hash() const;

private:
    using Value = std::variant<Clip, Annotations, Zoom, Audio, None>;
    explicit TimelineSelection(Value value)
        : m_value(std::move(value))
    {
    }

    Value m_value = None {};
};

inline size_t qHash(const TimelineSelection& selection, size_t seed = 0)
{
    return selection.hash() ^ seed;
}

} // namespace tavrin

template <> struct std::hash<tavrin::TimelineSelection> {
    size_t operator()(const tavrin::TimelineSelection& selection) const { return selection.hash(); }
};
