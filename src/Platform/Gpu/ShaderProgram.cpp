/*
 * Builds GLSL programs from two shader sources on the device's render thread and hands them out as
 * shared objects. Each source is compiled, the pair is linked, and the same job then sets the
 * sampler units and looks up the record uniforms, so drawing code needs no lookups of its own for
 * them. A compile or link failure deletes the GL objects made so far and throws a GpuError
 * carrying GL's log. The finished object keeps the render queue, through which its destructor
 * hands back the GL name.
 */
#include "Platform/Gpu/ShaderProgram.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/RenderQueue.h"
#include "Support/Log.h"

#include <epoxy/gl.h>

#include <QFile>


namespace tavrin {

namespace {

// Indexed by record number. Raising kRecordCount without adding a name here would leave a null
// entry that reaches glGetUniformLocation.
const char* const kRecordNames[ShaderProgram::kRecordCount] = {"u_rows", "u_rows1"};

QByteArray readShader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GpuError(GpuError::Kind::NoShaderLibrary,
                       QStringLiteral("%1: %2").arg(path, file.errorString()));
    return file.readAll();
}

QString infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the terminating NUL and is 0 when there is no log. At least one byte
    // keeps data() a real buffer, and truncating to written, which leaves the NUL out, yields an
    // empty string in that case.
    QByteArray text(std::max(length, 1), '\0');
    GLsizei written = 0;
    if (isProgram)
        glGetProgramInfoLog(object, length, &written, text.data());
    else
        glGetShaderInfoLog(object, length, &written, text.data());
    text.truncate(written);
    return QString::fromUtf8(text).trimmed();
}

[[noreturn]] void failBuild(const QString& label, const char* stage, const QString& log)
{
    qCWarning(log::gpu).noquote() << "The" << stage << "of shader program" << label << "failed:\n" << log;
    throw GpuError(GpuError::Kind::ShaderBuildFailed,
                   QStringLiteral("%1, %2: %3").arg(label, QLatin1String(stage), log));
}

GLuint compile(GLenum type, const QByteArray& source, const QString& label)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.constData();
    // With an explicit length GL does not look for a terminating NUL.
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log goes with the shader, so it is read before the delete; failBuild throws and
        // comes last.
        const QString log = infoLog(shader, false);
        glDeleteShader(shader);
        failBuild(label, type == GL_VERTEX_SHADER ? "vertex shader" : "fragment shader", log);
    }
    return shader;
}

// Links the two shaders; the shaders are deleted either way (the program keeps what it needs).
GLuint link(GLuint vertex, GLuint fragment, const QString& label)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // A shader still attached is only marked for deletion, so detaching first lets the deletes
    // below free it at once.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        const QString log = infoLog(program, true);
        glDeleteProgram(program);
        failBuild(label, "linking", log);
    }
    return program;
}

// The number of elements of an active uniform array (GL reports an array as "name[0]").
int activeArraySize(GLuint program, const char* name)
{
    // For "u_rows" this looks for "u_rows[0]". The size GL reports is the highest active index
    // plus one: an array declared with 12 rows but read only up to row 6 may give 7.
    const QByteArray wanted = QByteArray(name) + "[0]";
    GLint count = 0;
    GLint longest = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    QByteArray buffer(std::max(longest, 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), longest, &length, &size, &type, buffer.data());
        const QByteArray active(buffer.constData(), length);
        // An array of another element type is passed over and counts as 0 rows, even if its name
        // has a location.
        if (type == GL_FLOAT_VEC4 && (active == wanted || active == name))
            return size;
    }
    return 0;
}

} // namespace

std::shared_ptr<ShaderProgram> ShaderProgram::fromResources(GpuDevice& device, const QString& vertexPath,
                                                            const QString& fragmentPath, Blending blending)
{
    const QByteArray vertex = readShader(vertexPath);
    const QByteArray fragment = readShader(fragmentPath);
    return fromSource(device, vertex, fragment, blending, vertexPath + QLatin1String(" + ") + fragmentPath);
}

std::shared_ptr<ShaderProgram> ShaderProgram::fromSource(GpuDevice& device, const QByteArray& vertexSource,
                                                         const QByteArray& fragmentSource, Blending blending,
                                                         const QString& label)
{
    std::shared_ptr<ShaderProgram> program;
    // The job borrows the arguments and program by reference, so it must have finished before run
    // returns.
    device.run([&] {
        const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource, label);
        GLuint fragment = 0;
        // Until link takes over both shaders, a failing fragment shader would otherwise leak the
        // vertex shader.
        try {
            fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, label);
        } catch (...) {
            glDeleteShader(vertex);
            throw;
        }
        const GLuint name = link(vertex, fragment, label);
        // Wrapped at once so that the destructor frees the name if a later step throws. The
        // constructor is private, which rules out std::make_shared.
        program.reset(new ShaderProgram(device.m_queue, name, blending, label));

        // glUniform1i writes to the program in use. The values stay with the program, so
        // u_texture3 keeps reading unit 3 in later draws.
        glUseProgram(name);
        for (int i = 0; i < kTextureCount; ++i) {
            const QByteArray sampler = "u_texture" + QByteArray::number(i);
            // The location is -1 for a sampler the shaders don't declare or the compiler dropped.
            if (const GLint location = glGetUniformLocation(name, sampler.constData()); location >= 0)
                glUniform1i(location, i);
        }
        for (int record = 0; record < kRecordCount; ++record) {
            program->m_records[record].location = glGetUniformLocation(name, kRecordNames[record]);
            program->m_records[record].rows = activeArraySize(name, kRecordNames[record]);
        }
        glUseProgram(0);
    });
    return program;
}

ShaderProgram::ShaderProgram(std::shared_ptr<gpu::RenderQueue> queue, GpuName name, Blending blending,
                             QString label)
    : m_queue(std::move(queue))
    , m_name(name)
    , m_blending(blending)
    , m_label(std::move(label))
{
}

ShaderProgram::~ShaderProgram()
{
    // Copied out because the release job may run after this object is gone.
    const GLuint name = m_name;
    m_queue->release([name] { glDeleteProgram(name); });
}

int ShaderProgram::rowCount(int record) const noexcept
{
    if (record < 0 || record >= kRecordCount)
        return 0;
    // A record without a location reports 0 rows, whatever size was found.
    return m_records[record].location >= 0 ? m_records[record].rows : 0;
}

} // namespace tavrin
