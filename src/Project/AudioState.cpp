/*
 * Reads and writes the audio part of an edit as JSON and condenses its structure into one
 * comparable text. Equal layouts must give equal texts, so numbers go through a single formatter
 * that depends on neither locale nor a fixed precision.
 */
#include "Project/AudioState.h"

#include "Project/RecordLimits.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace tavrin {

namespace {

// The shortest text that reads back to the same double, whole numbers with ".0" (1 -> "1.0"). Exponent form
// only outside the range where every whole number is exact, or for tiny magnitudes.
QString layoutNumber(double value)
{
    const double magnitude = std::abs(value);
    // Zero is named separately because it would otherwise fall below the lower bound. A value of
    // 0.00005 takes the exponent form and becomes 5e-05.
    const bool ordinary = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    QString text = QString::number(value, ordinary ? 'f' : 'g', QLocale::FloatingPointShortest);
    // Infinity, NaN and exponent forms get no suffix.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

ChannelEdit ChannelEdit::fromJson(const JsonReader& reader)
{
    // Matched by position: the first two are both bool, so swapping them would compile and
    // exchange removal with mute.
    return {reader.get<bool>("isRemoved"), reader.get<bool>("isMuted"), reader.number("gain", RecordLimits::factor)};
}

QJsonValue ChannelEdit::toJson() const
{
    return QJsonObject{{"isRemoved", isRemoved}, {"isMuted", isMuted}, {"gain", gain}};
}

QString AudioState::layout() const
{
    QStringList parts;
    for (const AudioTrack& track : added) {
        parts.append(track.source + QLatin1Char('@') + layoutNumber(track.start) + QLatin1Char('+')
                     + layoutNumber(track.sourceStart) + QLatin1Char('/') + layoutNumber(track.duration));
    }
    if (systemAudio.isRemoved)
        parts.append(QStringLiteral("-system"));
    if (microphone.isRemoved)
        parts.append(QStringLiteral("-mic"));
    return parts.join(QLatin1Char('|'));
}

AudioState AudioState::fromJson(const JsonReader& reader)
{
    return {reader.get<std::vector<AudioTrack>>("added"), reader.get<ChannelEdit>("systemAudio"),
            reader.get<ChannelEdit>("microphone"), reader.get<bool>("isCollapsed")};
}

QJsonValue AudioState::toJson() const
{
    return QJsonObject{{"added", json::encode(added)},
                       {"systemAudio", systemAudio.toJson()},
                       {"microphone", microphone.toJson()},
                       {"isCollapsed", isCollapsed}};
}

} // namespace tavrin
