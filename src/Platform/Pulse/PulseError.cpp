/*
 * Pairs each kind of sound server failure with a fixed sentence for the user, while the technical
 * detail travels separately.
 */
#include "Platform/Pulse/PulseError.h"

namespace tavrin {

PulseError::PulseError(Kind kind, QString detail)
    : Error(sentence(kind), std::move(detail))
    , m_kind(kind)
{
}

QString PulseError::sentence(Kind kind)
{
    switch (kind) {
    case Kind::ConnectFailed:
        return QStringLiteral("Tavrin cannot reach the sound server (PulseAudio or PipeWire).");
    case Kind::NoOutput:
        return QStringLiteral("No sound output is set up, so there is no system audio to record.");
    case Kind::SourceNotFound:
        return QStringLiteral("That audio device is no longer available.");
    case Kind::StreamFailed:
        return QStringLiteral("Tavrin could not record from the audio device.");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // about an unhandled Kind.
    return {};
}

} // namespace tavrin
