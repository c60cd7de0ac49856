#pragma once

// Drawing through the application's compositor for the annotation, overlay and canvas tests: plain frames,
// textures of pictures, read-back pixels, and test GIFs written with the program's own LZW encoder.

#include "Export/GifLzwEncoder.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/Texture.h"
#include "Render/CanvasRenderScene.h"
#include "Render/Compositor.h"
#include "Render/CompositorFrame.h"
#include "Render/RenderEngine.h"
#include "TestSupport/CommandLine.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tavrin::overlaytest
{

inline Compositor& compositor()
{
    static const std::shared_ptr<Compositor> shared = RenderEngine::shared();
    if (!shared)
        throw std::runtime_error("no compositor on this machine");
    return *shared;
}

inline GpuDevice& device()
{
    return compositor().device();
}

// Text metrics differ between fonts; the tests set their text in one that Debian ships (fonts-dejavu-core).
inline void pinTestFont()
{
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
}

inline QImage filledImage(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

inline std::shared_ptr<Texture> textureOf(const QImage& image, bool mipmapped = false)
{
    return Compositor::makeTexture(image, device(), mipmapped);
}

// A frame of `output` pixels whose plate (the whole capture at scale 1) is `plate`, on a solid dark background,
// with the pointer, camera and zoom off. The video is a solid blue.
inline CompositorFrame plainFrame(QSize output, QRectF plate, QSizeF capture)
{
    CompositorFrame frame;
    frame.settings = RenderSettings::plain();
    frame.settings.background = BackgroundStyle::Solid{OrvelColor{0.1, 0.1, 0.1, 1}};
    frame.settings.cursor.enabled = false;
    frame.settings.camera.enabled = false;
    frame.settings.zoom.enabled = false;
    frame.settings.shadow.opacity = 0;
    frame.outputSize = QSizeF(output);
    frame.plateRect = plate;
    frame.plateScale = plate.width() / capture.width();
    frame.captureSize = capture;
    frame.zoom = {1, QPointF(capture.width() / 2, capture.height() / 2)};
    frame.video = textureOf(filledImage(QSize(8, 8), QColor(40, 90, 200)));
    return frame;
}

inline QImage render(const CompositorFrame& frame)
{
    auto target = RenderTarget::create(device(), frame.outputSize.toSize());
    compositor().render(frame, *target);
    return target->readBack();
}

inline QImage renderCanvas(const CanvasRenderScene& canvas)
{
    auto target = RenderTarget::create(device(), canvas.frame.outputSize.toSize());
    compositor().renderCanvas(canvas, *target);
    return target->readBack();
}

// Red, green, blue and alpha of a pixel (premultiplied, as stored).
inline std::array<int, 4> rgbaAt(const QImage& image, int x, int y)
{
    const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    return {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
}

inline ::testing::AssertionResult looksLike(const QImage& image, int x, int y, QColor colour, int tolerance = 3)
{
    const auto actual = rgbaAt(image, x, y);
    const std::array<int, 4> expected{colour.red(), colour.green(), colour.blue(), colour.alpha()};
    for (int i = 0; i < 4; ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is RGBA (" << actual[0] << ", "
                                                 << actual[1] << ", " << actual[2] << ", " << actual[3]
                                                 << "), expected (" << expected[0] << ", " << expected[1] << ", "
                                                 << expected[2] << ", " << expected[3] << ")";
    }
    return ::testing::AssertionSuccess();
}

// One frame of a test GIF: its size is the file's, every pixel the palette index `colour`; `delayCs` is the
// stored delay in hundredths of a second.
struct GifFrame {
    int colour = 0;
    int delayCs = 10;
};

// Writes an animated GIF89a with a 256-entry palette (index i is grey level i) and the given frames.
inline void writeGif(const QString& path, QSize size, const std::vector<GifFrame>& frames)
{
    QByteArray bytes("GIF89a");
    const auto word = [&](int value) {
        bytes.append(char(value & 0xff));
        bytes.append(char((value >> 8) & 0xff));
    };
    word(size.width());
    word(size.height());
    bytes.append(char(0xf7)); // global table of 256 colours
    bytes.append(char(0));
    bytes.append(char(0));
    for (int i = 0; i < 256; ++i)
        bytes.append(QByteArray(3, char(i)));
    bytes.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    GifLzwEncoder encoder;
    const std::vector<quint8> pixels(size_t(size.width()) * size.height());
    for (const GifFrame& frame : frames) {
        bytes.append("\x21\xf9\x04\x00", 4); // graphic control: no disposal, no transparency
        word(frame.delayCs);
        bytes.append(char(0));
        bytes.append(char(0));
        bytes.append(char(0x2c));
        word(0);
        word(0);
        word(size.width());
        word(size.height());
        bytes.append(char(0));
        std::vector<quint8> filled(pixels.size(), quint8(frame.colour));
        encoder.begin(&bytes);
        encoder.add(filled);
        encoder.finish();
    }
    bytes.append(char(0x3b));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test GIF");
}

// Runs the ffmpeg tool quietly; true when it succeeded.
inline bool runFfmpeg(const QStringList& arguments)
{
    return test::runCommand(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
}

} // namespace tavrin::overlaytest
