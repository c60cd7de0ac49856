// Writes a few stills of representative looks for people to look at (not run by default):
//   scripts/test-env build/tests/test_Render --gtest_also_run_disabled_tests --gtest_filter='*Stills*'
// The PNGs go to $TAVRIN_STILLS_DIR (default /tmp/tavrin-stills).
#include "RenderTestKit.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/Compositor.h"
#include "Render/CompositorUniforms.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

using namespace tavrin;
using namespace tavrin::rendertest;

namespace
{

// Something that looks like a desktop application: a sidebar, a toolbar and lines of text.
QImage fakeDesktop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 252));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Measurements derive from the image size, so the picture keeps its look at other sizes. At
    // 1920 × 1080 the sidebar is 384 pixels wide and the font 24 pixels high; the lower limit of
    // 10 keeps text drawable in small images.
    const int sidebar = size.width() / 5;
    painter.fillRect(0, 0, sidebar, size.height(), QColor(236, 238, 242));
    painter.fillRect(sidebar, 0, size.width() - sidebar, size.height() / 14, QColor(244, 245, 248));
    QFont font;
    font.setPixelSize(std::max(10, size.height() / 45));
    painter.setFont(font);
    // At 1080 high the baselines start at 135 and step by 48, so the last of the 14 entries sits
    // at 759. The fourth is blue, like a selected entry.
    for (int i = 0; i < 14; ++i) {
        painter.setPen(i == 3 ? QColor(30, 110, 250) : QColor(60, 64, 72));
        painter.drawText(
            sidebar / 8, size.height() / 8 + i * font.pixelSize() * 2, QStringLiteral("Folder %1").arg(i + 1));
    }
    for (int i = 0; i < 24; ++i) {
        const int y = size.height() / 8 + i * font.pixelSize() * 3 / 2;
        // The remainders give each line its own colour that is the same on every run, with red in
        // 40 to 159, green in 50 to 149 and blue in 80 to 229, so the stills stay comparable.
        painter.setPen(QColor(40 + (i * 37) % 120, 50 + (i * 53) % 100, 80 + (i * 29) % 150));
        painter.drawText(sidebar + size.width() / 30, y,
            QStringLiteral("    let value%1 = compute(%2, \"frame\") // step %3").arg(i).arg(i * 7).arg(i));
    }
    painter.setBrush(QColor(30, 110, 250));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(
        QRectF(size.width() * 0.72, size.height() * 0.7, size.width() * 0.18, size.height() * 0.07), 8, 8);
    return image;
}

// Stands in for a webcam picture: a wall, a face and shoulders, all scaled from the image size.
// The order of drawing matters, as later shapes cover earlier ones.
QImage fakeCamera(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient wall(0, 0, size.width(), size.height());
    wall.setColorAt(0, QColor(90, 110, 130));
    wall.setColorAt(1, QColor(40, 50, 60));
    painter.fillRect(image.rect(), wall);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient face(size.width() * 0.5, size.height() * 0.45, size.height() * 0.25);
    face.setColorAt(0, QColor(240, 200, 170));
    face.setColorAt(1, QColor(200, 150, 120));
    painter.setBrush(face);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(size.width() * 0.5, size.height() * 0.45), size.height() * 0.2, size.height() * 0.25);
    painter.setBrush(QColor(50, 60, 120));
    // The centre lies below the image, so only the upper part of this ellipse shows. Its top is at
    // 0.65 of the height and the face ends at 0.70, so the shoulders overlap the chin and leave no
    // gap.
    painter.drawEllipse(QPointF(size.width() * 0.5, size.height() * 1.05), size.height() * 0.42, size.height() * 0.4);
    return image;
}

} // namespace

TEST(CompositorStills, DISABLED_WriteStills)
{
    // The default is used only when the variable is not set at all. An existing folder is fine for
    // mkpath(), and stills of the same name are replaced.
    const QString folder = qEnvironmentVariable("TAVRIN_STILLS_DIR", QStringLiteral("/tmp/tavrin-stills"));
    QDir().mkpath(folder);
    const QSize capture(1920, 1080);
    // Both textures are made once and shared by all the looks, which differ only in settings, zoom
    // and output size.
    auto desktop = Compositor::makeTexture(fakeDesktop(capture), compositor().device(), false);
    auto camera = Compositor::makeTexture(fakeCamera({1280, 720}), compositor().device(), false);

    struct Look {
        // Also the file name of the still, so names must be unique or a later look replaces an
        // earlier one.
        const char* name;
        TitleBarStyle titleBar;
        BackgroundStyle background;
        double zoom;
        QSize output;
    };
    // Gradients are picked by position, so the preset list must have at least four entries, and
    // reordering it changes these stills.
    const Look looks[] = {
        {"default", TitleBarStyle::none, RenderSettings().background, 1, {1920, 1080}},
        {"light-title", TitleBarStyle::light, RenderSettings().background, 1, {1920, 1080}},
        {"dark-title-zoom", TitleBarStyle::dark, BackgroundStyle::Gradient{GradientPreset::all()[2]}, 1.8,
            {1920, 1080}},
        {"none-background", TitleBarStyle::light, BackgroundStyle::None{}, 1, {1280, 720}},
        {"small-preview", TitleBarStyle::light, BackgroundStyle::Gradient{GradientPreset::all()[3]}, 1, {640, 360}},
        {"white-strong-shadow", TitleBarStyle::none, BackgroundStyle::Solid{{1, 1, 1, 1}}, 1, {1280, 720}},
    };
    for (const Look& look : looks) {
        // Fresh settings for each look, so the stronger shadow set for one of them does not carry
        // over into the next.
        RenderSettings settings;
        settings.titleBar = look.titleBar;
        settings.background = look.background;
        // The name is a plain character pointer; wrapping one side in std::string compares the
        // text instead of the addresses.
        if (look.name == std::string("white-strong-shadow"))
            settings.shadow = {0.9, 0.06, 0.02};
        // The layout is computed from the finished settings, so overrides belong above this line.
        CompositorFrame frame = layoutFrame(look.output, capture, settings);
        frame.video = desktop;
        frame.camera = camera;
        // At zoom 1 the centre is the middle of the 1920 × 1080 capture. The zoomed look centres
        // on (1300, 700) instead, close to the pointer, which keeps the pointer in view.
        frame.zoom = {look.zoom, look.zoom == 1 ? QPointF(960, 540) : QPointF(1300, 700)};
        frame.pointer = QPointF(1350, 760);
        // Chosen to fall shortly after both clicks below: they are 0.12 s and 0.22 s old when the
        // frame is drawn.
        frame.time = 2.12;
        frame.clicks = {{2.0, QPointF(1350, 760), false}, {1.9, QPointF(400, 300), true}};
        frame.captureScale = 1;
        const QImage image = render(frame);
        ASSERT_TRUE(image.save(folder + "/" + look.name + ".png"));
    }
}

// The shapes and the watermark over a frame, drawn from hand-made records.
TEST(CompositorStills, DISABLED_WriteOverlayStills)
{
    const QString folder = qEnvironmentVariable("TAVRIN_STILLS_DIR", QStringLiteral("/tmp/tavrin-stills"));
    QDir().mkpath(folder);
    const QSize capture(1920, 1080);
    RenderSettings settings;
    // Cursor and camera are off, so the frame needs only its video and nothing else competes with
    // the shapes.
    settings.cursor.enabled = false;
    settings.camera.enabled = false;
    CompositorFrame frame = layoutFrame({1280, 720}, capture, settings);
    frame.video = Compositor::makeTexture(fakeDesktop(capture), compositor().device(), false);
    QImage logoImage(400, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before text is drawn on it.
    logoImage.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is turned into a texture.
        QPainter painter(&logoImage);
        QFont font;
        font.setPixelSize(70);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(logoImage.rect(), Qt::AlignCenter, "TAVRIN");
    }
    auto logo = Compositor::makeTexture(logoImage, compositor().device(), true);
    const QSizeF out = frame.outputSize;
    auto target = RenderTarget::create(compositor().device(), {1280, 720});
    compositor().device().run([&] {
        RenderPass pass(*target);
        // The frame goes first, because each later draw in this pass lands on top of what is
        // already there.
        compositor().encode(frame, pass);
        const QRectF all(QPointF(0, 0), out);
        pass.setProgram(compositor().pipeline(Compositor::Pipeline::rectangle));
        pass.setRows(shapeUniforms(all, out, 5, 1, {400, 250, 120, 60}, {1, 0.23, 0.19, 1}, 11.2, false));
        pass.drawQuad();
        // The rectangle program stays set, so a second rectangle needs only new rows and another
        // draw.
        pass.setRows(shapeUniforms(all, out, 5, 1, {400, 450, 120, 50}, {1, 0.8, 0, 0.35}, 11.2, true));
        pass.drawQuad();
        pass.setProgram(compositor().pipeline(Compositor::Pipeline::ellipse));
        pass.setRows(shapeUniforms(all, out, 5, 1, {800, 250, 110, 70}, {0.2, 0.5, 1, 1}, 0, false));
        pass.drawQuad();
        pass.setProgram(compositor().pipeline(Compositor::Pipeline::arrow));
        pass.setRows(shapeUniforms(all, out, 6, 1, {700, 520, 950, 420}, {1, 0.23, 0.19, 1}, 0, false));
        pass.drawQuad();
        pass.setRows(shapeUniforms(all, out, 3, 1, {200, 600, 300, 560}, {0.1, 0.8, 0.3, 1}, 0, false));
        pass.drawQuad();
        pass.setProgram(compositor().pipeline(Compositor::Pipeline::watermark));
        // The drawn size of 200 × 50 keeps the 4:1 shape of the 400 × 100 logo, and the angle is
        // 30 degrees in radians.
        pass.setRows(watermarkUniforms(
            out, frame.plateRect, frame.cornerRadius, {200, 50}, 80, -3.14159265 / 6, 0.14, true, true));
        pass.setTexture(0, *logo);
        pass.drawTriangle();
    });
    // Read back only after the job above has ended and its pass has been closed.
    ASSERT_TRUE(target->readBack().save(folder + "/overlays.png"));
}
