#pragma once

#include "Render/CompositorFrame.h"
#include "Render/CompositorUniforms.h"
#include "Render/CursorSprite.h"

#include <QImage>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrin
{

struct CanvasRenderScene;
class GpuDevice;
class RenderPass;
class RenderTarget;
class ShaderProgram;
enum class Blending;
class Texture;

// The one GPU renderer of project frames: background, padded and rounded video plate with its shadow, zoom and
// optional title bar, then the watermark, the camera bubble, click ripples, the pointer, the annotations and
// the logo. The application keeps one (RenderEngine::shared()); everything else receives it as a parameter.
//
// The layers that stay while the look and the layout stay (the background, the window's shadow, the title bar,
// the plate's surroundings and corners) are drawn once into a texture of the output size and copied into each
// frame; only the plate's video is drawn per frame. The cache keeps the layers of the last few looks (one per
// output size, record and background picture: the preview and an export at once do not evict each other) and
// draws them again when the record of the layers (output size, plate, corners, shadow, background, title bar)
// or the background picture's texture (its identity) changes; the zoom never does. A look not drawn for
// kIdleLayerTime gives its texture back at the next frame drawn with another look (and at releaseIdleLayers());
// drawn again, it has its layers drawn anew.
//
// Threading: apart from that cache, which only the render thread touches, a compositor never changes after its
// constructor, so one instance serves every thread. Drawing runs as jobs on the device's render thread; calls
// from several threads are queued there one at a time, and each caller draws into its own target.
class Compositor
{
public:
    // The drawing programs, each a vertex and a fragment shader of Render/Shaders named after their functions.
    enum class Pipeline {
        composite, // fullscreenVertex + compositeFragment, blending off (writes every pixel): every layer in one
                   // pass, for frames whose layers cannot be cached
        sprite, // spriteVertex + spriteFragment: any textured quad (pointer, text, drawings, images, logo)
        ripple, // rippleVertex + rippleFragment: click rings
        camera, // cameraVertex + cameraFragment: the camera bubble
        rectangle, // shapeVertex + rectangleFragment
        ellipse, // shapeVertex + ellipseFragment
        arrow, // shapeVertex + arrowFragment
        watermark, // fullscreenVertex + watermarkFragment
        canvasImage, // canvasImageVertex + canvasImageFragment: screenshot canvas pictures
        compositeLayers, // fullscreenVertex + compositeLayersFragment: the cached layers, into a cleared target
        compositePlate, // plateVertex + compositePlateFragment: the video plate over the cached layers
        compositePlateOneTap, // plateVertex + compositePlateOneTapFragment: the same, one tap a pixel, where the
                              // video is shown at 1.5 texels per pixel or less
        plateInterior, // plateInteriorVertex + plateInteriorFragment: the plate where the window covers whole
                       // pixels, inside its edge and corners
        plateInteriorOneTap, // plateInteriorVertex + plateInteriorOneTapFragment: the same, one tap a pixel
        canvasBackground, // fullscreenVertex + canvasBackgroundFragment, blending off: a screenshot canvas's
                          // background, what the composite draws with the plate out of sight
        canvasImageInterior, // canvasImageVertex + canvasImageInteriorFragment, blending off: an opaque canvas
                             // picture where it covers whole pixels, inside its edge and corners
    };
    static constexpr int kPipelineCount = 16;
    // Above this many video texels per output pixel, the plate takes four taps a pixel.
    static constexpr double kOneTapTexelsPerPixel = 1.5;
    // Where the shaders live among the program's resources.
    static const QString kShaderFolder;
    // The arrow's height in the pointer sprites' textures, in texture pixels.
    static constexpr double kCursorRenderedHeight = 220;

    // Builds every pipeline from the shaders in `shaderFolder` (the program's own unless a test says
    // otherwise), the pointer sprite of each style and the placeholder texture, on `device`. Throws
    // GpuError: NoDevice without a device (or when the device cannot make a 1×1 texture), NoShaderLibrary
    // when a shader file is missing, ShaderBuildFailed when one does not compile or link (the compiler's log is
    // the detail and goes to the console); nothing built so far is kept. A pointer style whose sprite cannot
    // be made is only left without a pointer. Any thread.
    explicit Compositor(std::shared_ptr<GpuDevice> device, const QString& shaderFolder = kShaderFolder);
    ~Compositor();

    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Draws one frame into the target: runs a job on the render thread and waits for it, so anything the caller
    // does with the target afterwards (a read-back, a pass that samples it) sees the frame. Any thread, inside
    // a job too. Throws
    // std::invalid_argument when the frame has no video texture or the target's pixel size is not the frame's
    // output size, GpuError(NoDevice) when the device has shut down.
    void render(const CompositorFrame& frame, RenderTarget& target) const;
    // The same into a pass the caller made inside a job on the render thread. The frame writes every pixel
    // first and the overlays blend over it, so the pass need not be cleared (RenderPass::KeepPixels).
    void encode(const CompositorFrame& frame, RenderPass& pass) const;

    // Draws a screenshot canvas into the target: the background, the pictures (with their crops, corners,
    // shadow and blur rectangles), then the watermark, the annotations active at the canvas's time and the
    // logo, never zoomed. Waits like render(). Any thread. Throws std::invalid_argument when the target's pixel
    // size is not the canvas frame's output size, GpuError(NoDevice) when the device has shut down.
    void renderCanvas(const CanvasRenderScene& canvas, RenderTarget& target) const;
    // The same into a pass the caller made inside a job on the render thread.
    void encodeCanvas(const CanvasRenderScene& canvas, RenderPass& pass) const;

    // Turns a decoded image into a texture the shaders can sample: premultiplied BGRA in sRGB, row 0 at the
    // top, with mipmaps when asked. nullptr for an empty image or when the texture cannot be made. Needs no
    // compositor; any thread; with mipmaps it returns once every level is filled.
    static std::shared_ptr<Texture> makeTexture(const QImage& image, GpuDevice& device, bool mipmapped);

    // Builds a program from a vertex and a fragment shader of a shader folder (".vert" and ".frag" added to the
    // names); a shader's `#include "name"` lines take in the named file of the folder. Throws GpuError like the
    // constructor. Any thread.
    static std::shared_ptr<ShaderProgram> buildProgram(GpuDevice& device, const QString& shaderFolder,
        const char* vertex, const char* fragment, Blending blending);

    GpuDevice& device() const noexcept { return *m_device; }
    // The folder the compositor's shaders came from.
    const QString& shaderFolder() const noexcept { return m_shaderFolder; }
    const std::shared_ptr<GpuDevice>& sharedDevice() const noexcept { return m_device; }
    // A pipeline, for passes drawn with the compositor's programs outside this class.
    const ShaderProgram& pipeline(Pipeline which) const noexcept;
    // The pointer sprite of a style; nullptr when it could not be made. Waits for its picture the first time.
    const CursorSprite* cursorSprite(CursorStyle style) const noexcept;
    // A 1×1 transparent texture, bound where a texture is required but none is given.
    const Texture& placeholderTexture() const noexcept { return *m_placeholder; }
    // How many times the cached layers have been drawn, for tests and benchmarks. Any thread.
    std::uint64_t layerCacheBuilds() const noexcept;
    // How long the layers of a look stay cached after it was last drawn.
    static constexpr std::chrono::milliseconds kIdleLayerTime{2000};
    // Frees the cached layers of every look not drawn within `idle` (of every look with zero), so that a phase
    // about to take much memory (an export) does not hold them beside its own. Any thread; waits for the render
    // thread.
    void releaseIdleLayers(std::chrono::milliseconds idle = kIdleLayerTime) const;
    // How many looks have their layers cached now, for tests. Any thread; waits for the render thread.
    int cachedLooks() const;

private:
    struct LayerCache;

    // The cached layers of a record and background picture, drawn now when the cache has none; nullptr when no
    // target of the pass's size can be made. Render thread only.
    const RenderTarget* cachedLayers(
        const CompositeUniforms& record, const std::shared_ptr<Texture>& background, QSize size) const;
    void encodeComposite(const CompositorFrame& frame, const CompositorFrame::Zoom& zoom, RenderPass& pass) const;
    void encodeCamera(const CompositorFrame& frame, RenderPass& pass) const;
    void encodeRipples(const CompositorFrame& frame, const CompositorFrame::Zoom& zoom, RenderPass& pass) const;
    void encodePointer(const CompositorFrame& frame, const CompositorFrame::Zoom& zoom, RenderPass& pass) const;
    // The overlay steps, shared with the screenshot canvas pass (CompositorOverlays.cpp, CompositorCanvas.cpp).
    void encodeWatermark(const CompositorFrame& frame, RenderPass& pass) const;
    void encodeAnnotations(
        const CompositorFrame& frame, const CompositorFrame::Zoom& zoom, double time, RenderPass& pass) const;
    void encodeLogo(const CompositorFrame& frame, RenderPass& pass) const;

    std::shared_ptr<GpuDevice> m_device;
    QString m_shaderFolder;
    std::array<std::shared_ptr<ShaderProgram>, kPipelineCount> m_pipelines;
    // The pointer's pictures, drawn on threads of their own from the construction on; each becomes its sprite on
    // the render thread the first time it is asked for. By CursorStyle.
    mutable std::mutex m_spriteMutex;
    mutable std::array<std::shared_future<QImage>, 2> m_cursorPictures;
    mutable std::array<std::optional<CursorSprite>, 2> m_cursorSprites;
    std::shared_ptr<Texture> m_placeholder;
    std::unique_ptr<LayerCache> m_layerCache;
};

} // namespace tavrin
