/*
 * Gives each kind of GPU failure its fixed sentence and passes that with the technical detail to
 * Error.
 */
#include "Platform/Gpu/GpuError.h"

namespace tavrin {

GpuError::GpuError(Kind kind, QString detail)
    : Error(sentence(kind), std::move(detail))
    , m_kind(kind)
{
}

QString GpuError::sentence(Kind kind)
{
    switch (kind) {
    case Kind::NoDevice:
        return QStringLiteral("No GPU device is available on this computer.");
    case Kind::NoShaderLibrary:
        return QStringLiteral("Tavrin's shaders are missing from the program.");
    case Kind::ShaderBuildFailed:
        return QStringLiteral("Tavrin's shaders could not be built for this GPU.");
    }
    // With no default case above, compilers can warn about a kind without a sentence.
    return {};
}

} // namespace tavrin
