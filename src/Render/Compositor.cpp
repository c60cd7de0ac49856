#include "Render/Compositor.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/GpuError.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/ShaderProgram.h"
#include "Platform/Gpu/Texture.h"
#include "Render/CompositorUniforms.h"
#include "Support/Log.h"

#include <QFile>
#include <QRect>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

// The shaders are compiled into this static library as Qt resources; a static library's resources are
// registered only when someone asks (outside any namespace, by the .qrc's name).
static void registerShaderResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(shaders); });
}

namespace tavrin
{

struct Compositor::LayerCache {
    using Clock = std::chrono::steady_clock;
    struct Look {
        CompositeUniforms record; // with the zoom row cleared
        std::weak_ptr<Texture> background; // compared by identity; an expired one matches no new texture
        bool pictured; // drawn over a background picture
        std::shared_ptr<RenderTarget> layers;
        Clock::time_point lastDrawn;
    };
    std::vector<Look> looks; // the most recently used first; render thread only
    std::atomic<std::uint64_t> builds{0};

    // Drops the looks after the first `kept` that were last drawn before `since`, and those whose background
    // picture is gone (no frame can match them again).
    void dropIdle(size_t kept, Clock::time_point since)
    {
        const auto idle = [since](const Look& look) {
            return look.lastDrawn < since || (look.pictured && look.background.expired());
        };
        if (looks.size() > kept)
            looks.erase(std::remove_if(looks.begin() + std::ptrdiff_t(kept), looks.end(), idle), looks.end());
    }
};

namespace
{

bool sameTexture(const std::weak_ptr<Texture>& cached, const std::shared_ptr<Texture>& texture)
{
    return !cached.owner_before(texture) && !texture.owner_before(cached);
}

struct PipelineSource {
    const char* vertex;
    const char* fragment;
    Blending blending;
};

// In the order of Compositor::Pipeline.
constexpr PipelineSource kPipelineSources[Compositor::kPipelineCount] = {
    {"fullscreenVertex", "compositeFragment", Blending::Off},
    {"spriteVertex", "spriteFragment", Blending::PremultipliedOver},
    {"rippleVertex", "rippleFragment", Blending::PremultipliedOver},
    {"cameraVertex", "cameraFragment", Blending::PremultipliedOver},
    {"shapeVertex", "rectangleFragment", Blending::PremultipliedOver},
    {"shapeVertex", "ellipseFragment", Blending::PremultipliedOver},
    {"shapeVertex", "arrowFragment", Blending::PremultipliedOver},
    {"fullscreenVertex", "watermarkFragment", Blending::PremultipliedOver},
    {"canvasImageVertex", "canvasImageFragment", Blending::PremultipliedOver},
    {"fullscreenVertex", "compositeLayersFragment", Blending::PremultipliedOver},
    {"plateVertex", "compositePlateFragment", Blending::PremultipliedOver},
    {"plateVertex", "compositePlateOneTapFragment", Blending::PremultipliedOver},
    // The video is opaque and the interior wholly covered: it replaces what lies beneath, with no blending (which
    // would cost a software renderer a read and the arithmetic of every pixel for the same result).
    {"plateInteriorVertex", "plateInteriorFragment", Blending::Off},
    {"plateInteriorVertex", "plateInteriorOneTapFragment", Blending::Off},
    {"fullscreenVertex", "canvasBackgroundFragment", Blending::Off},
    {"canvasImageVertex", "canvasImageInteriorFragment", Blending::Off},
};

// The looks whose layers stay cached: the preview, an export and a thumbnail may draw at once.
constexpr size_t kCachedLooks = 3;
// The zoom row of the composite record: the only one the cached layers do not read.
constexpr size_t kZoomRow = 6;

constexpr CursorStyle kCursorStyles[] = {CursorStyle::white, CursorStyle::black};

// The plate of a composite record in two parts, in whole pixels from the top-left: the interior, where the
// window's edge and rounded corners leave every pixel wholly covered (a pixel's margin kept against rounding),
// and the four bands around it up to a pixel beyond the plate, which hold the edge and the corners. The
// interior is empty when the plate is too small to have one.
struct PlateParts {
    QRect interior;
    std::array<QRect, 4> edges; // above, below, left and right of the interior
};

PlateParts plateParts(const CompositeUniforms& record)
{
    const double x = record[2], y = record[3];
    const double width = std::max(record[4], 1.0f), height = std::max(record[5], 1.0f);
    const double titleBar = std::max(record[7 * 4], 0.0f);
    // As the shader clamps it: to half the window's smaller side.
    const double radius = std::clamp(double(record[6]), 0.0, std::min(width, height + titleBar) * 0.5);
    const int left = int(std::ceil(x)) + 1;
    const int right = int(std::floor(x + width)) - 1; // exclusive
    // The window's top corners lie in the title bar's band when it has one, else in the plate's top rows.
    const int top = int(std::ceil(std::max(y, y - titleBar + radius))) + 1;
    const int bottom = int(std::floor(y + height - radius)) - 1; // exclusive
    const QRect grown(QPoint(int(std::floor(x)) - 1, int(std::floor(y)) - 1),
        QPoint(int(std::ceil(x + width)), int(std::ceil(y + height)))); // inclusive corners
    PlateParts parts;
    if (right <= left || bottom <= top)
        return parts;
    parts.interior = QRect(left, top, right - left, bottom - top);
    parts.edges = {QRect(QPoint(grown.left(), grown.top()), QPoint(grown.right(), top - 1)),
        QRect(QPoint(grown.left(), bottom), QPoint(grown.right(), grown.bottom())),
        QRect(QPoint(grown.left(), top), QPoint(left - 1, bottom - 1)),
        QRect(QPoint(right, top), QPoint(grown.right(), bottom - 1))};
    return parts;
}

// The parts of a frame of the given size that lie outside a rectangle of it: the rows above and below, and the
// ends of its rows on either side; the whole frame when the rectangle is empty.
std::array<QRect, 4> outside(const QRect& rect, const QSize& size)
{
    const QRect frame(QPoint(0, 0), size);
    const QRect inner = rect.intersected(frame);
    if (inner.isEmpty())
        return {frame, QRect(), QRect(), QRect()};
    return {QRect(0, 0, size.width(), inner.top()),
        QRect(0, inner.bottom() + 1, size.width(), size.height() - inner.bottom() - 1),
        QRect(0, inner.top(), inner.left(), inner.height()),
        QRect(inner.right() + 1, inner.top(), size.width() - inner.right() - 1, inner.height())};
}

// A ripple lasts half a second from its click; below this alpha it is not drawn.
constexpr double kRippleDuration = 0.5;
constexpr double kRippleMinimumAlpha = 0.01;
// The pointer's and the ripples' base size: 19 points of the capture.
constexpr double kPointerPoints = 19;

// Reads a shader file of the folder, putting the named file in place of each `#include "name"` line (GLSL has
// no includes of its own; #line keeps the compiler's line numbers those of the files, the included text
// counting as source string 1). A missing file throws GpuError(NoShaderLibrary).
QByteArray readShader(const QString& folder, const QString& name, bool included = false)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GpuError(GpuError::Kind::NoShaderLibrary, QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray directive = "#include \"";
    QByteArray text = included ? "#line 1 1\n" : "";
    int lineNumber = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        ++lineNumber;
        const QByteArray trimmed = line.trimmed();
        if (!included && trimmed.startsWith(directive) && trimmed.endsWith('"')) {
            text += readShader(folder, QString::fromUtf8(trimmed.mid(directive.size()).chopped(1)), true);
            text += "#line " + QByteArray::number(lineNumber + 1) + " 0\n";
        } else {
            text += line + '\n';
        }
    }
    return text;
}

QSize wholePixels(QSizeF size)
{
    return {int(std::lround(size.width())), int(std::lround(size.height()))};
}

// The size in output pixels that pointer and ripples are scaled from: 19 points of the capture, grown with
// the zoom by the configured exponent.
double pointerBaseSize(const CompositorFrame& frame, const CompositorFrame::Zoom& zoom)
{
    return frame.captureScale * kPointerPoints * frame.plateScale
        * std::pow(zoom.scale, frame.settings.cursor.zoomCompensation);
}

} // namespace

const QString Compositor::kShaderFolder = QStringLiteral(":/tavrin/shaders");

Compositor::Compositor(std::shared_ptr<GpuDevice> device, const QString& shaderFolder)
    : m_device(std::move(device))
    , m_shaderFolder(shaderFolder)
    , m_layerCache(std::make_unique<LayerCache>())
{
    if (!m_device)
        throw GpuError(GpuError::Kind::NoDevice, QStringLiteral("The compositor was given no GPU device."));
    registerShaderResources();

    // The pointer's pictures (a blurred shadow each) are drawn on threads of their own while the render thread
    // builds the shaders; on llvmpipe each takes about as long as all the shaders, so the compositor is not held
    // up for them: a pointer is drawn only after a movie's first frame is decoded and uploaded.
    for (const CursorStyle style : kCursorStyles)
        m_cursorPictures[size_t(style)] = std::async(std::launch::async,
            [style] { return CursorSprite::draw(style, kCursorRenderedHeight); }).share();

    for (int i = 0; i < kPipelineCount; ++i) {
        const PipelineSource& source = kPipelineSources[i];
        m_pipelines[size_t(i)] = buildProgram(*m_device, shaderFolder, source.vertex, source.fragment, source.blending);
    }

    const unsigned char transparent[4] = {0, 0, 0, 0};
    m_placeholder = Texture::makeTexture(TextureFormat::BGRA8, QSize(1, 1), transparent, 4, *m_device, false);
    if (!m_placeholder)
        throw GpuError(GpuError::Kind::NoDevice, QStringLiteral("The GPU could not make a 1×1 texture."));
}

Compositor::~Compositor() = default;

std::shared_ptr<ShaderProgram> Compositor::buildProgram(
    GpuDevice& device, const QString& shaderFolder, const char* vertex, const char* fragment, Blending blending)
{
    registerShaderResources();
    const QString vertexFile = QLatin1String(vertex) + QLatin1String(".vert");
    const QString fragmentFile = QLatin1String(fragment) + QLatin1String(".frag");
    return ShaderProgram::fromSource(device, readShader(shaderFolder, vertexFile),
        readShader(shaderFolder, fragmentFile), blending, vertexFile + QLatin1String(" + ") + fragmentFile);
}

std::shared_ptr<Texture> Compositor::makeTexture(const QImage& image, GpuDevice& device, bool mipmapped)
{
    return Texture::makeTexture(image, device, mipmapped);
}

const ShaderProgram& Compositor::pipeline(Pipeline which) const noexcept
{
    return *m_pipelines[size_t(which)];
}

const CursorSprite* Compositor::cursorSprite(CursorStyle style) const noexcept
{
    // Made on the render thread only, so that no other thread waits for it with the mutex held.
    if (!m_device->isRenderThread())
        return m_device->run([this, style] { return cursorSprite(style); });
    std::lock_guard lock(m_spriteMutex);
    std::shared_future<QImage>& picture = m_cursorPictures[size_t(style)];
    if (picture.valid()) {
        try {
            m_cursorSprites[size_t(style)] = CursorSprite::fromPicture(picture.get(), *m_device, kCursorRenderedHeight);
        } catch (const std::exception& error) {
            qCWarning(log::render) << "the pointer's sprite was not made:" << error.what();
        }
        picture = {};
    }
    const auto& sprite = m_cursorSprites[size_t(style)];
    return sprite ? &*sprite : nullptr;
}

std::uint64_t Compositor::layerCacheBuilds() const noexcept
{
    return m_layerCache->builds.load();
}

void Compositor::render(const CompositorFrame& frame, RenderTarget& target) const
{
    m_device->run([&] {
        RenderPass pass(target, RenderPass::KeepPixels{}); // the composite writes every pixel first
        encode(frame, pass);
    });
}

void Compositor::encode(const CompositorFrame& frame, RenderPass& pass) const
{
    if (!frame.video)
        throw std::invalid_argument("Compositor: a frame needs its video texture");
    if (pass.size() != wholePixels(frame.outputSize))
        throw std::invalid_argument("Compositor: the target's size is not the frame's output size");

    const CompositorFrame::Zoom zoom = frame.effectiveZoom();
    encodeComposite(frame, zoom, pass);
    encodeWatermark(frame, pass);
    encodeCamera(frame, pass);
    if (frame.settings.cursor.enabled) {
        if (frame.settings.cursor.clickHighlight)
            encodeRipples(frame, zoom, pass);
        encodePointer(frame, zoom, pass);
    }
    encodeAnnotations(frame, zoom, frame.time, pass);
    encodeLogo(frame, pass);
}

const RenderTarget* Compositor::cachedLayers(
    const CompositeUniforms& record, const std::shared_ptr<Texture>& background, QSize size) const
{
    CompositeUniforms key = record;
    std::fill_n(key.begin() + kZoomRow * 4, 4, 0.0f);
    std::vector<LayerCache::Look>& looks = m_layerCache->looks;
    const LayerCache::Clock::time_point now = LayerCache::Clock::now();
    for (auto look = looks.begin(); look != looks.end(); ++look) {
        if (look->record == key && sameTexture(look->background, background)) {
            std::rotate(looks.begin(), look, look + 1);
            looks.front().lastDrawn = now;
            m_layerCache->dropIdle(1, now - kIdleLayerTime);
            return looks.front().layers.get();
        }
    }

    // A new look: the least recently used one's target is drawn over when it has the size, so changing the look
    // frame after frame (a slider being dragged) allocates nothing.
    std::shared_ptr<RenderTarget> layers;
    if (looks.size() >= kCachedLooks) {
        if (looks.back().layers->size() == size)
            layers = std::move(looks.back().layers);
        looks.pop_back();
    }
    if (!layers)
        layers = RenderTarget::create(*m_device, size);
    if (!layers)
        return nullptr;
    {
        RenderPass layersPass(*layers);
        layersPass.setProgram(pipeline(Pipeline::compositeLayers));
        layersPass.setRows(record);
        layersPass.setTexture(0, *m_placeholder);
        layersPass.setTexture(1, background ? *background : *m_placeholder);
        layersPass.drawTriangle();
    }
    ++m_layerCache->builds;
    looks.insert(looks.begin(), {key, background, background != nullptr, std::move(layers), now});
    m_layerCache->dropIdle(1, now - kIdleLayerTime);
    return looks.front().layers.get();
}

void Compositor::releaseIdleLayers(std::chrono::milliseconds idle) const
{
    m_device->run([&] { m_layerCache->dropIdle(0, LayerCache::Clock::now() - idle); });
}

int Compositor::cachedLooks() const
{
    return m_device->run([&] { return int(m_layerCache->looks.size()); });
}

void Compositor::encodeComposite(
    const CompositorFrame& frame, const CompositorFrame::Zoom& zoom, RenderPass& pass) const
{
    const CompositeUniforms record = compositeUniforms(frame, zoom);
    const Texture& background = frame.background ? *frame.background : *m_placeholder;
    const RenderTarget* layers = cachedLayers(record, frame.background, pass.size());
    if (!layers) {
        // No room for the cache: every layer in one pass.
        pass.setProgram(pipeline(Pipeline::composite));
        pass.setRows(record);
        pass.setTexture(0, *frame.video);
        pass.setTexture(1, background);
        pass.drawTriangle();
        return;
    }
    const PlateParts parts = plateParts(record);
    // The plate's interior is drawn over whole: the layers are copied only around it.
    for (const QRect& around : outside(parts.interior, pass.size()))
        pass.copy(*layers, around);
    // Texels of the video per output pixel across the plate, as the shader's four-tap sampling reckons them.
    const double shown = std::max(record[4], 1e-3f) * std::max(record[kZoomRow * 4 + 2], 1e-4f);
    const double shownHeight = std::max(record[5], 1e-3f) * std::max(record[kZoomRow * 4 + 2], 1e-4f);
    const double texelsPerPixel
        = std::max(frame.video->size().width() / shown, frame.video->size().height() / shownHeight);
    const bool oneTap = texelsPerPixel <= kOneTapTexelsPerPixel;
    if (!parts.interior.isEmpty()) {
        // Most of the plate shows only the video: a software renderer shades it at a fraction of the cost of the
        // edge's arithmetic, which is spent only on the edge and the corners.
        // The one-tap interior samples with texture(), which picks a mipmap level where the video has them.
        const bool interiorOneTap = oneTap && frame.video->mipLevelCount() == 1;
        pass.setProgram(pipeline(interiorOneTap ? Pipeline::plateInteriorOneTap : Pipeline::plateInterior));
        pass.setRows(record);
        pass.setTexture(0, *frame.video);
        pass.setScissor(parts.interior);
        pass.drawQuad();
    }
    pass.setProgram(pipeline(oneTap ? Pipeline::compositePlateOneTap : Pipeline::compositePlate));
    pass.setRows(record);
    pass.setTexture(0, *frame.video);
    if (parts.interior.isEmpty()) {
        pass.drawQuad();
        return;
    }
    for (const QRect& edge : parts.edges) {
        if (edge.isEmpty())
            continue;
        pass.setScissor(edge);
        pass.drawQuad();
    }
    pass.clearScissor();
}

void Compositor::encodeCamera(const CompositorFrame& frame, RenderPass& pass) const
{
    const CameraRenderSettings& camera = frame.settings.camera;
    if (!frame.camera || !camera.enabled || !(camera.size > 0.01) || !frame.cameraRect)
        return;
    const QRectF& bubble = *frame.cameraRect;
    const double radius = camera.shape == CameraShape::circle ? bubble.width() * 0.5 : bubble.width() * 0.18;
    pass.setProgram(pipeline(Pipeline::camera));
    pass.setRows(cameraUniforms(bubble, frame.outputSize, radius, camera.mirrored));
    pass.setTexture(0, *frame.camera);
    pass.drawQuad();
}

void Compositor::encodeRipples(const CompositorFrame& frame, const CompositorFrame::Zoom& zoom, RenderPass& pass) const
{
    bool bound = false;
    const double base = pointerBaseSize(frame, zoom);
    for (const CompositorFrame::Click& click : frame.clicks) {
        if (!(click.time <= frame.time && frame.time < click.time + kRippleDuration))
            continue;
        const double progress = (frame.time - click.time) / kRippleDuration;
        const double alpha = (1 - progress) * 0.75;
        if (alpha <= kRippleMinimumAlpha)
            continue;
        const double radius = ((1 - std::pow(1 - progress, 2.2)) * 1.5 + 0.35) * base;
        const double lineWidth = std::max(base * 0.12, 1.5);
        const OrvelColor colour = click.isSecondary ? OrvelColor{1, 0.72, 0.3, 1} : OrvelColor{1, 1, 1, 1};
        if (!bound) {
            pass.setProgram(pipeline(Pipeline::ripple));
            bound = true;
        }
        pass.setRows(rippleUniforms(
            frame.outputPoint(click.position, zoom), radius, lineWidth, frame.outputSize, alpha, colour));
        pass.drawQuad();
    }
}

void Compositor::encodePointer(const CompositorFrame& frame, const CompositorFrame::Zoom& zoom, RenderPass& pass) const
{
    const CursorSprite* sprite = cursorSprite(frame.settings.cursor.style);
    if (!sprite || !frame.pointer)
        return;
    const QPointF tip = frame.outputPoint(*frame.pointer, zoom);
    const double height
        = pointerBaseSize(frame, zoom) * frame.settings.cursor.scale / std::max(sprite->arrowHeightFraction, 0.0001);
    const double width = height * sprite->size.width() / sprite->size.height();
    const QRectF quad(tip.x() - sprite->hotspotUV.x() * width, tip.y() - sprite->hotspotUV.y() * height, width, height);
    pass.setProgram(pipeline(Pipeline::sprite));
    pass.setRows(spriteUniforms(quad, frame.outputSize, 1));
    pass.setTexture(0, *sprite->texture);
    pass.drawQuad();
}

} // namespace tavrin
