/*
 * Counts what goes with a deleted recording clip and words it for the user. of() fills the counts
 * and parts() turns them into phrases; deletedTitle() and explanation() both join those phrases
 * through list(), so the two texts name the same things.
 */
#include "Editor/RecordingDeletion.h"

#include "Project/EditState.h"

namespace tavrin {

std::optional<RecordingDeletion> RecordingDeletion::of(
    const EditState& edits, const QUuid& clip, const std::vector<ZoomSegment>& segments)
{
    const std::optional<TimeRange> range = edits.cuts.outputRange(clip);
    if (!range)
        return std::nullopt;
    RecordingDeletion deletion { clip };
    // Both comparisons are strict: for a clip at 2 to 5, a zoom at 5 to 7 is left out, while one
    // at 4.9 to 7 counts.
    for (const ZoomSegment& segment : segments)
        if (segment.start < range->upper && segment.end > range->lower)
            ++deletion.zooms;
    const QSet<QUuid> dependents = edits.dependents(clip);
    for (const Annotation& annotation : edits.annotations) {
        if (!dependents.contains(annotation.id))
            continue;
        ++(annotation.isSubtitle ? deletion.subtitles : deletion.annotations);
    }
    return deletion;
}

QStringList RecordingDeletion::parts() const
{
    QStringList parts;
    if (zooms > 0)
        parts << QStringLiteral("%1 zoom%2").arg(zooms).arg(zooms == 1 ? "" : "s");
    if (annotations > 0)
        parts << QStringLiteral("%1 annotation%2").arg(annotations).arg(annotations == 1 ? "" : "s");
    if (subtitles > 0)
        parts << QStringLiteral("subtitles");
    return parts;
}

QString RecordingDeletion::list(const QStringList& parts, bool bold)
{
    QStringList phrases = parts;
    if (bold)
        for (QString& phrase : phrases)
            phrase = QStringLiteral("**%1**").arg(phrase);
    // Leaves before takeLast(), which needs a non-empty list: no phrase gives an empty string, one
    // phrase gives itself.
    if (phrases.size() < 2)
        return phrases.join(QString());
    const QString last = phrases.takeLast();
    return phrases.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString RecordingDeletion::deletedTitle() const
{
    const QStringList phrases = parts();
    if (phrases.isEmpty())
        return QStringLiteral("Recording deleted");
    return QStringLiteral("Recording deleted, with ") + list(phrases, false);
}

QString RecordingDeletion::explanation() const
{
    const QStringList phrases = parts();
    QString clause;
    if (!phrases.isEmpty()) {
        // One phrase is not enough for " is": "2 zooms" is a single phrase but plural, and
        // "subtitles" takes " are" even for a count of 1.
        const bool single = phrases.size() == 1 && subtitles == 0 && zooms + annotations == 1;
        clause = QStringLiteral(", so its ") + list(phrases, true)
            + (single ? QStringLiteral(" is") : QStringLiteral(" are")) + QStringLiteral(" deleted too");
    }
    return QStringLiteral("It's the base of this project") + clause + QStringLiteral(". You can undo with Ctrl+Z.");
}

} // namespace tavrin
