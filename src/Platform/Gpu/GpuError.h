#pragma once

#include "Support/Error.h"

namespace tavrin {

// A failure of the GPU layer. message() is the user's sentence for the kind; detail() holds what EGL, the
// GL driver or the shader compiler said.
class GpuError : public Error {
public:
    enum class Kind {
        NoDevice, // no EGL display, no OpenGL 3.3 core context, or the device has shut down
        NoShaderLibrary, // a shader file is missing from the program's resources
        ShaderBuildFailed, // a shader did not compile or a program did not link (the log is the detail)
    };

    explicit GpuError(Kind kind, QString detail = {});

    Kind kind() const noexcept { return m_kind; }

    static QString sentence(Kind kind);

private:
    Kind m_kind;
};

} // namespace tavrin
