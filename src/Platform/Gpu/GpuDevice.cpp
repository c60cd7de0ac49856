/*
 * Brings up OpenGL without a window through EGL and runs work for it on a render queue. The
 * constructor gives the queue two functions that share one EglContext: the first creates the
 * context and fills in the queue's info, the second tears the context down. The getters read that
 * info instead of asking GL, so they need no current context. Displays are counted across the
 * process, for devices and for callers of acquireEglDisplay alike, so each successful acquire
 * needs exactly one release.
 */
#include "Platform/Gpu/GpuDevice.h"

#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/RenderQueue.h"
#include "Support/Log.h"

#include <epoxy/gl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace tavrin {

namespace {

// A code not listed is given in hexadecimal, so 0x3100 reads "EGL error 0x3100".
QString eglErrorName(EGLint code)
{
    switch (code) {
    case EGL_SUCCESS: return QStringLiteral("EGL_SUCCESS");
    case EGL_NOT_INITIALIZED: return QStringLiteral("EGL_NOT_INITIALIZED");
    case EGL_BAD_ACCESS: return QStringLiteral("EGL_BAD_ACCESS");
    case EGL_BAD_ALLOC: return QStringLiteral("EGL_BAD_ALLOC");
    case EGL_BAD_ATTRIBUTE: return QStringLiteral("EGL_BAD_ATTRIBUTE");
    case EGL_BAD_CONFIG: return QStringLiteral("EGL_BAD_CONFIG");
    case EGL_BAD_CONTEXT: return QStringLiteral("EGL_BAD_CONTEXT");
    case EGL_BAD_CURRENT_SURFACE: return QStringLiteral("EGL_BAD_CURRENT_SURFACE");
    case EGL_BAD_DISPLAY: return QStringLiteral("EGL_BAD_DISPLAY");
    case EGL_BAD_MATCH: return QStringLiteral("EGL_BAD_MATCH");
    case EGL_BAD_NATIVE_PIXMAP: return QStringLiteral("EGL_BAD_NATIVE_PIXMAP");
    case EGL_BAD_NATIVE_WINDOW: return QStringLiteral("EGL_BAD_NATIVE_WINDOW");
    case EGL_BAD_PARAMETER: return QStringLiteral("EGL_BAD_PARAMETER");
    case EGL_BAD_SURFACE: return QStringLiteral("EGL_BAD_SURFACE");
    case EGL_CONTEXT_LOST: return QStringLiteral("EGL_CONTEXT_LOST");
    default: return QStringLiteral("EGL error 0x%1").arg(code, 0, 16);
    }
}

[[noreturn]] void failNoDevice(const char* why)
{
    throw GpuError(GpuError::Kind::NoDevice, QLatin1String(why));
}

// Call this straight after the failing EGL call and on the same thread: eglGetError reports the
// latest call of the calling thread and then resets the error.
[[noreturn]] void failEgl(const char* what)
{
    throw GpuError(GpuError::Kind::NoDevice,
                   QStringLiteral("%1 (%2)").arg(QLatin1String(what), eglErrorName(eglGetError())));
}

// Matches whole words of a space-separated list. Looking for "EGL_EXT_platform" in
// "EGL_EXT_platform_base" finds the text, but the next character is '_', so the search goes on
// behind it.
bool hasExtension(const char* list, const char* name)
{
    // eglQueryString returns null on failure, as it does for EGL_NO_DISPLAY where client
    // extensions are not supported.
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// All surfaceless devices of the process share one EGLDisplay, and eglTerminate would pull it from under the
// others: the display is terminated when its last device goes.
std::mutex displayMutex;
int displayUsers = 0;

EGLDisplay acquireDisplay()
{
    std::lock_guard lock(displayMutex);
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
        failNoDevice("EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)");
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        failEgl("eglGetPlatformDisplay failed for the surfaceless platform");
    if (!eglInitialize(display, nullptr, nullptr))
        failEgl("eglInitialize failed");
    // Counted only once initialization has worked, so a caller that got an exception has nothing
    // to release.
    ++displayUsers;
    return display;
}

void releaseDisplay(EGLDisplay display)
{
    // The lock covers eglTerminate too; otherwise another thread could acquire the display between
    // the count reaching zero and the call, and lose it at once.
    std::lock_guard lock(displayMutex);
    if (--displayUsers == 0)
        eglTerminate(display);
}

struct EglContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = EGL_NO_CONFIG_KHR;
    EGLContext context = EGL_NO_CONTEXT;

    // Runs on the thread that has the context current, as unbinding and eglReleaseThread act on
    // the calling thread alone. It copes with a setup that stopped halfway: without a display
    // there is nothing to release, and without a context only the display goes. The reset fields
    // make a second call do nothing, which keeps the display count right.
    void destroy()
    {
        if (display == EGL_NO_DISPLAY)
            return;
        // Unbound first, because EGL merely marks a context for deletion while it is still
        // current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        releaseDisplay(display);
        eglReleaseThread();
        display = EGL_NO_DISPLAY;
        context = EGL_NO_CONTEXT;
    }
};

// Runs on the render thread: makes an OpenGL core context of version 3.3 or later current with no surface.
void createContext(EglContext& egl)
{
    // Stored at once, so that destroy() can release the display when a later step throws.
    egl.display = acquireDisplay();
    const char* extensions = eglQueryString(egl.display, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context"))
        failNoDevice("EGL cannot make a context current without a surface (EGL_KHR_surfaceless_context)");
    if (!eglBindAPI(EGL_OPENGL_API))
        failEgl("EGL offers no desktop OpenGL");

    EGLConfig config = EGL_NO_CONFIG_KHR;
    // With this extension the context is created without a configuration and config stays
    // EGL_NO_CONFIG_KHR; otherwise the first one that can render desktop OpenGL is taken.
    if (!hasExtension(extensions, "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig may succeed and match nothing, so the count is checked as well; the
        // error text then ends in "(EGL_SUCCESS)".
        if (!eglChooseConfig(egl.display, wanted, &config, 1, &count) || count < 1)
            failEgl("EGL has no configuration for desktop OpenGL");
    }
    egl.config = config;
    egl.context = gpu::createSharedContext(egl.display, config, EGL_NO_CONTEXT);
    if (egl.context == EGL_NO_CONTEXT)
        failEgl("eglCreateContext failed for OpenGL 3.3 core");
    if (!eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context))
        failEgl("eglMakeCurrent failed");
}

QString glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? QString::fromUtf8(text) : QString();
}

// Needs the context current on the calling thread, so it comes after createContext().
void describeContext(gpu::ContextInfo& info)
{
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    info.renderer = glString(GL_RENDERER);
    info.version = glString(GL_VERSION);
    // Version 4.5 gives 45 and passes, 3.2 gives 32 and is refused. If the driver does not know
    // the two version queries, both numbers stay 0 and it is refused too.
    if (major * 10 + minor < 33)
        throw GpuError(GpuError::Kind::NoDevice,
                       QStringLiteral("OpenGL %1 is older than 3.3 (%2)").arg(info.version, info.renderer));

    GLint textureSize = 0;
    GLint renderbufferSize = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // A render target has to fit every one of these limits: with 16384 for textures and
    // renderbuffers but a viewport of 8192 × 8192, the result is 8192.
    info.maxTextureSize = std::min({textureSize, renderbufferSize, viewport[0], viewport[1]});

    // A core context draws only with a vertex array bound, even when the vertices come from gl_VertexID.
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    info.vertexArray = vertexArray;
}

} // namespace

// Reports failure as EGL_NO_CONTEXT instead of throwing, leaving eglGetError for the caller to
// read. With a context as share, the new one sees its textures and buffers, but not its vertex
// arrays, which GL keeps per context.
void* gpu::createSharedContext(void* display, void* config, void* share)
{
    // Asking for 3.3 core gives the newest core version the driver has that is compatible with it.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // Which API a context is made for is a setting of the calling thread.
    if (!eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_CONTEXT;
    return eglCreateContext(static_cast<EGLDisplay>(display), static_cast<EGLConfig>(config),
                            static_cast<EGLContext>(share), attributes);
}

void* gpu::acquireEglDisplay()
{
    return acquireDisplay();
}

void gpu::releaseEglDisplay(void* display)
{
    releaseDisplay(static_cast<EGLDisplay>(display));
}

GpuDevice::GpuDevice()
{
    // Shared by both functions below, since the teardown needs it long after the constructor has
    // returned.
    auto egl = std::make_shared<EglContext>();
    m_queue = gpu::RenderQueue::start(
        [egl](gpu::ContextInfo& info) {
            try {
                createContext(*egl);
                describeContext(info);
                info.eglDisplay = egl->display;
                info.eglConfig = egl->config;
                info.eglContext = egl->context;
            } catch (...) {
                // Undoes whatever part of the setup was done before the error travels on.
                egl->destroy();
                throw;
            }
        },
        [egl] { egl->destroy(); });
    qCInfo(log::gpu).noquote() << "GPU device:" << renderer() << "with OpenGL" << glVersion();
}

GpuDevice::~GpuDevice()
{
    m_queue->stop();
}

bool GpuDevice::isRenderThread() const noexcept
{
    return m_queue->isRenderThread();
}

QString GpuDevice::renderer() const
{
    return m_queue->info().renderer;
}

bool GpuDevice::isSoftwareRenderer() const
{
    const QString name = renderer();
    // Searched for within the name, because drivers add details such as the LLVM version to it.
    for (const char* software : {"llvmpipe", "softpipe", "swrast"}) {
        if (name.contains(QLatin1String(software), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString GpuDevice::glVersion() const
{
    return m_queue->info().version;
}

int GpuDevice::maxTextureSize() const
{
    return m_queue->info().maxTextureSize;
}

// False means the job was not queued and will not run; submit() then fails its future with
// shutDownError().
bool GpuDevice::enqueue(std::function<void()> job)
{
    return m_queue->enqueue(std::move(job));
}

// The job is passed by reference, and run() lets it write to locals of the caller, so this must
// not return before the job has ended.
void GpuDevice::runBlocking(const std::function<void()>& job)
{
    m_queue->runBlocking(job);
}

std::exception_ptr GpuDevice::shutDownError()
{
    return std::make_exception_ptr(GpuError(GpuError::Kind::NoDevice, QStringLiteral("The GPU device has shut down.")));
}

} // namespace tavrin
