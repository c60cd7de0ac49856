#include "Platform/Gpu/Texture.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/MipChain.h"
#include "Platform/Gpu/RenderQueue.h"
#include "Support/Log.h"

#include <epoxy/gl.h>

#include <QColorSpace>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrin {

unsigned Texture::glInternalFormat(TextureFormat format)
{
    switch (format) {
    case TextureFormat::BGRA8:
        // Unsized, so that the driver may store the texture in the byte order of the pixels given to it (Mesa
        // does): uploads and read-backs in B, G, R, A order are then plain copies. Asked for as RGBA8, Mesa's
        // software renderer stores R, G, B, A and swaps every pixel on the way in and out, several times the
        // cost of the copy for a video frame.
        return GL_RGBA;
    case TextureFormat::R8:
        return GL_R8;
    case TextureFormat::RG8:
        return GL_RG8;
    }
    return GL_RGBA8;
}

unsigned Texture::glPixelFormat(TextureFormat format)
{
    switch (format) {
    case TextureFormat::BGRA8:
        return GL_BGRA;
    case TextureFormat::R8:
        return GL_RED;
    case TextureFormat::RG8:
        return GL_RG;
    }
    return GL_BGRA;
}

namespace {

struct GlFormat {
    GLint internalFormat;
    GLenum format;
};

GlFormat glFormat(TextureFormat format)
{
    return {GLint(Texture::glInternalFormat(format)), GLenum(Texture::glPixelFormat(format))};
}

void clearGlErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

// What level 0 holds when no pixels are given.
enum class Blank { zeros, undefined };

// Uploads level 0 of the bound texture. With allocate the storage is (re)defined, else the pixels replace
// it. Rows whose stride is not a whole number of pixels are packed first (GL counts row lengths in pixels).
void uploadLevel0(TextureFormat format, QSize size, const void* bytes, qsizetype bytesPerRow, bool allocate,
    Blank blank = Blank::zeros)
{
    const int pixelBytes = Texture::bytesPerPixel(format);
    const qsizetype rowBytes = qsizetype(size.width()) * pixelBytes;
    std::vector<unsigned char> packed;
    if (!bytes && allocate && blank == Blank::undefined) {
        // Storage only: the driver neither copies nor touches a picture's worth of zeros made here.
    } else if (!bytes) {
        packed.assign(size_t(rowBytes) * size.height(), 0);
        bytes = packed.data();
        bytesPerRow = rowBytes;
    } else if (bytesPerRow % pixelBytes != 0) {
        packed.resize(size_t(rowBytes) * size.height());
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(packed.data() + y * rowBytes, static_cast<const unsigned char*>(bytes) + y * bytesPerRow,
                        rowBytes);
        bytes = packed.data();
        bytesPerRow = rowBytes;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow / pixelBytes));
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    const GlFormat gl = glFormat(format);
    if (allocate)
        glTexImage2D(GL_TEXTURE_2D, 0, gl.internalFormat, size.width(), size.height(), 0, gl.format,
                     GL_UNSIGNED_BYTE, bytes);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), gl.format, GL_UNSIGNED_BYTE, bytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Fills the levels above 0 of the bound texture from `chain`, defining them with allocate; on failure the texture
// keeps level 0 only (and stays complete for sampling). Returns the number of levels the texture has now.
int uploadLevels(TextureFormat format, const MipChain& chain, int levelCount, bool allocate)
{
    if (levelCount < 2)
        return 1;
    clearGlErrors();
    const GlFormat gl = glFormat(format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (int index = 0; index < chain.count() && index + 1 < levelCount; ++index) {
        const QSize size = chain.size(index);
        if (allocate)
            glTexImage2D(GL_TEXTURE_2D, index + 1, gl.internalFormat, size.width(), size.height(), 0, gl.format,
                GL_UNSIGNED_BYTE, chain.bytes(index));
        else
            glTexSubImage2D(GL_TEXTURE_2D, index + 1, 0, 0, size.width(), size.height(), gl.format, GL_UNSIGNED_BYTE,
                chain.bytes(index));
    }
    if (chain.count() + 1 == levelCount && glGetError() == GL_NO_ERROR)
        return levelCount;
    qCWarning(log::gpu) << "Mipmap levels could not be made; the texture keeps its full-size level only.";
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return 1;
}

// Warns and says so when a side is longer than the device allows.
bool tooLarge(QSize size, int limit)
{
    if (std::max(size.width(), size.height()) <= limit)
        return false;
    qCWarning(log::gpu).noquote() << QStringLiteral("A picture of %1×%2 is larger than the GPU allows (%3 pixels a "
                                                    "side); it is left out.")
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(limit);
    return true;
}

// Makes a texture of `levels` levels in the current context and uploads level 0 and the other levels (from what
// `chain` gives once level 0 is uploaded, when it is given, else made here); 0 when the driver refuses it.
// `levels` becomes the number of levels the texture has.
GLuint makeGlTexture(TextureFormat format, QSize size, const void* bytes, qsizetype bytesPerRow, int& levels,
    const std::function<const MipChain&()>& chain = {}, Blank blank = Blank::zeros)
{
    clearGlErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    uploadLevel0(format, size, bytes, bytesPerRow, true, blank);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        qCWarning(log::gpu) << "A texture of" << size << "could not be made: GL error" << Qt::hex << error;
        glDeleteTextures(1, &name);
        return 0;
    }
    if (levels > 1) {
        std::optional<MipChain> made;
        const MipChain& levelsBelow
            = chain ? chain() : made.emplace(Texture::bytesPerPixel(format), size, bytes, bytesPerRow, levels);
        levels = uploadLevels(format, levelsBelow, levels, true);
    }
    return name;
}

// An image as the GPU takes it: premultiplied BGRA8 in sRGB. Null when the conversion fails.
QImage gpuPixels(const QImage& image)
{
    QImage pixels;
    if (image.format() == QImage::Format_RGB32) {
        // Opaque BGRA whose alpha bytes are 0xff, as Qt keeps them: premultiplied already, shown as such rather
        // than copied (a screenshot's 8 MB on the main thread). The view keeps the picture's data alive.
        pixels = QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
            QImage::Format_ARGB32_Premultiplied, [](void* kept) { delete static_cast<QImage*>(kept); },
            new QImage(image));
        pixels.setColorSpace(image.colorSpace());
    } else {
        pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const QColorSpace colorSpace = pixels.colorSpace();
    if (!pixels.isNull() && colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb))
        pixels.convertToColorSpace(QColorSpace::SRgb);
    if (pixels.isNull())
        qCWarning(log::gpu) << "An image of" << image.size() << "could not be converted for the GPU.";
    return pixels;
}

// The threads that average queued textures' smaller levels: their own, so that a texture never waits behind
// other work of the application's pool (a screenshot's PNG encoding takes all of it).
QThreadPool& mipChainPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool; // never deleted: a chain may still be averaged while the process ends
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

} // namespace

int Texture::bytesPerPixel(TextureFormat format)
{
    switch (format) {
    case TextureFormat::BGRA8:
        return 4;
    case TextureFormat::R8:
        return 1;
    case TextureFormat::RG8:
        return 2;
    }
    return 4;
}

int Texture::fullMipLevelCount(QSize size)
{
    const unsigned largest = unsigned(std::max({size.width(), size.height(), 1}));
    return std::bit_width(largest);
}

Texture::Texture(std::shared_ptr<gpu::RenderQueue> queue, GpuName name, TextureFormat format, QSize size,
                 int mipLevelCount)
    : m_queue(std::move(queue))
    , m_name(name)
    , m_format(format)
    , m_size(size)
    , m_mipLevelCount(mipLevelCount)
{
}

Texture::~Texture()
{
    const GLuint name = m_name.load(std::memory_order_acquire);
    const auto upload = static_cast<GLsync>(m_uploadFence);
    const auto read = static_cast<GLsync>(m_readFence);
    m_queue->release([name, upload, read] {
        glDeleteTextures(1, &name);
        if (upload)
            glDeleteSync(upload);
        if (read)
            glDeleteSync(read);
    });
}

std::shared_ptr<Texture> Texture::makeTexture(const QImage& image, GpuDevice& device, bool mipmapped)
{
    if (image.width() < 1 || image.height() < 1)
        return nullptr;
    if (tooLarge(image.size(), device.maxTextureSize()))
        return nullptr;
    // The conversions run on the caller's thread; only the upload is a job.
    const QImage pixels = gpuPixels(image);
    if (pixels.isNull())
        return nullptr;
    std::shared_ptr<Texture> texture = create(
        device.m_queue, TextureFormat::BGRA8, pixels.size(), pixels.constBits(), pixels.bytesPerLine(), mipmapped);
    if (texture)
        texture->m_opaque = !image.hasAlphaChannel();
    return texture;
}

std::shared_ptr<Texture> Texture::makeTexture(TextureFormat format, QSize size, const void* bytes,
                                              qsizetype bytesPerRow, GpuDevice& device, bool mipmapped)
{
    if (size.width() < 1 || size.height() < 1)
        return nullptr;
    if (bytes && bytesPerRow < qsizetype(size.width()) * bytesPerPixel(format))
        throw std::invalid_argument("Texture::makeTexture: rows shorter than the width");
    return create(device.m_queue, format, size, bytes, bytesPerRow, mipmapped);
}

std::shared_ptr<Texture> Texture::create(const std::shared_ptr<gpu::RenderQueue>& queue, TextureFormat format,
                                         QSize size, const void* bytes, qsizetype bytesPerRow, bool mipmapped)
{
    if (tooLarge(size, queue->info().maxTextureSize))
        return nullptr;
    GLuint name = 0;
    int levels = mipmapped ? fullMipLevelCount(size) : 1;
    // The smaller levels are made here, on the caller's thread, rather than in the render thread's time.
    std::optional<MipChain> chain;
    if (levels > 1)
        chain.emplace(bytesPerPixel(format), size, bytes, bytesPerRow, levels);
    const std::function<const MipChain&()> made = [&chain]() -> const MipChain& { return *chain; };
    queue->runBlocking([&] { name = makeGlTexture(format, size, bytes, bytesPerRow, levels, chain ? made : nullptr); });
    if (name == 0)
        return nullptr;
    return std::shared_ptr<Texture>(new Texture(queue, name, format, size, levels));
}

std::shared_ptr<Texture> Texture::createForDrawing(
    const std::shared_ptr<gpu::RenderQueue>& queue, TextureFormat format, QSize size)
{
    if (tooLarge(size, queue->info().maxTextureSize))
        return nullptr;
    GLuint name = 0;
    int levels = 1;
    queue->runBlocking([&] { name = makeGlTexture(format, size, nullptr, 0, levels, {}, Blank::undefined); });
    if (name == 0)
        return nullptr;
    return std::shared_ptr<Texture>(new Texture(queue, name, format, size, levels));
}

std::shared_ptr<Texture> Texture::createHere(const std::shared_ptr<gpu::RenderQueue>& queue, TextureFormat format,
    QSize size, const void* bytes, qsizetype bytesPerRow)
{
    if (tooLarge(size, queue->info().maxTextureSize))
        return nullptr;
    int levels = 1;
    const GLuint name = makeGlTexture(format, size, bytes, bytesPerRow, levels);
    if (name == 0)
        return nullptr;
    return std::shared_ptr<Texture>(new Texture(queue, name, format, size, levels));
}

std::shared_ptr<Texture> Texture::makeTextureQueued(const QImage& image, GpuDevice& device, bool mipmapped)
{
    if (image.width() < 1 || image.height() < 1)
        return nullptr;
    if (tooLarge(image.size(), device.maxTextureSize()))
        return nullptr;
    QImage pixels = gpuPixels(image);
    if (pixels.isNull())
        return nullptr;
    const QSize size = pixels.size();
    const int levels = mipmapped ? fullMipLevelCount(size) : 1;
    std::shared_ptr<Texture> texture(new Texture(device.m_queue, 0, TextureFormat::BGRA8, size, levels));
    texture->m_opaque = !image.hasAlphaChannel();
    // The smaller levels are averaged on a thread of their own while the render thread uploads the full-size one
    // (about as long for a screenshot): the texture is then ready about twice as soon.
    QFuture<std::shared_ptr<const MipChain>> chain;
    if (levels > 1)
        chain = QtConcurrent::run(&mipChainPool(), [pixels, levels] {
            return std::make_shared<const MipChain>(
                bytesPerPixel(TextureFormat::BGRA8), pixels.size(), pixels.constBits(), pixels.bytesPerLine(), levels);
        });
    // The job holds the texture weakly: a texture let go of before its upload ran is never filled.
    const std::weak_ptr<Texture> target = texture;
    device.m_queue->enqueue([target, pixels = std::move(pixels), levels, chain] {
        const std::shared_ptr<Texture> texture = target.lock();
        if (!texture)
            return;
        int made = levels;
        const GLuint name = makeGlTexture(TextureFormat::BGRA8, pixels.size(), pixels.constBits(),
            pixels.bytesPerLine(), made, [&chain]() -> const MipChain& { return *chain.result(); });
        texture->m_mipLevelCount.store(name ? made : 1, std::memory_order_release);
        texture->m_name.store(name, std::memory_order_release);
    });
    return texture;
}

void Texture::replace(const void* bytes, qsizetype bytesPerRow)
{
    m_opaque = false; // the new pixels may have any alpha
    if (bytes && bytesPerRow < qsizetype(m_size.width()) * bytesPerPixel(m_format))
        throw std::invalid_argument("Texture::replace: rows shorter than the texture");
    m_queue->runBlocking([&] { fill(bytes, bytesPerRow); });
}

void Texture::fill(const void* bytes, qsizetype bytesPerRow)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, glName());
    uploadLevel0(m_format, m_size, bytes, bytesPerRow, false);
    if (const int levels = mipLevelCount(); levels > 1)
        uploadLevels(m_format, MipChain(bytesPerPixel(m_format), m_size, bytes, bytesPerRow, levels), levels, false);
}

void Texture::waitForUpload() const
{
    if (!uploadedElsewhere())
        return;
    GLsync fence = nullptr;
    {
        const std::lock_guard lock(m_fenceMutex);
        fence = static_cast<GLsync>(std::exchange(m_uploadFence, nullptr));
    }
    if (fence) {
        glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(fence);
    }
}

void Texture::markRead() const
{
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    GLsync old = nullptr;
    {
        const std::lock_guard lock(m_fenceMutex);
        old = static_cast<GLsync>(std::exchange(m_readFence, fence));
    }
    if (old)
        glDeleteSync(old);
}

} // namespace tavrin
