/*
 * Checks the GIF encoder at several levels: exact bytes, the block structure and LZW codes read
 * back from its output, and the pictures and delays that Qt and FFmpeg decode. Most tests build a
 * list of index frames, run it through encode() into memory, parse the result with walk(), and
 * pass it to expectDecodersShow(). The expected display comes from shownFrames(), which applies
 * the merging and delay limits independently of the encoder. The last tests drive the encoder
 * directly, to see when bytes reach the device, what happens to a destination file, and which
 * errors are thrown.
 */
#include "Export/ColorQuantizer.h"
#include "Export/GifEncoder.h"
#include "TestSupport/GifInspection.h"
#include "Support/Error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::giftest;

namespace {

// One input picture as palette indices, row by row, with its delay in centiseconds. The encoder
// expects exactly width x height indices.
struct Frame {
    std::vector<quint8> indices;
    int delay = 10;
};

// Runs the whole sequence in memory. finish() has to come before the buffer is read, because the
// last image is held back until then and the trailer byte follows it.
QByteArray encode(QSize size, const ColorPalette& palette, const std::vector<Frame>& frames, bool loop = true)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    GifEncoder encoder(&buffer, size, palette, 255, loop);
    for (const Frame& frame : frames)
        encoder.append(frame.indices, frame.delay);
    encoder.finish();
    return buffer.data();
}

// What a viewer should show: each picture that differs from the one before, with the delays of the identical
// frames that follow it added.
struct Shown {
    std::vector<std::vector<quint8>> pictures;
    std::vector<int> delays;
};
// Compares each frame only with the last picture kept, so a return to an earlier picture counts as
// a new one. Three equal frames of 7, 6 and 7 give one picture of 20.
Shown shownFrames(const std::vector<Frame>& frames)
{
    Shown shown;
    for (const Frame& frame : frames) {
        // The minimum of 2 applies to each frame before adding: equal frames of 5, 4 and 1 make 5
        // + 4 + 2 = 11, not 10.
        const int delay = std::max(frame.delay, 2);
        if (!shown.pictures.empty() && shown.pictures.back() == frame.indices) {
            // The cap applies to the running sum, since a GIF delay is a 16-bit field: 40000 +
            // 40000 becomes 65535.
            shown.delays.back() = std::min(shown.delays.back() + delay, 65535);
            continue;
        }
        shown.pictures.push_back(frame.indices);
        shown.delays.push_back(std::min(delay, 65535));
    }
    return shown;
}

// Decodes the file with Qt and with FFmpeg and compares every displayed picture and delay.
void expectDecodersShow(const QByteArray& gif, QSize size, const ColorPalette& palette, const Shown& shown)
{
    // The ASSERT macros here return from this helper only; the calling test carries on after a
    // failure. A failed ASSERT for Qt also skips the FFmpeg comparison.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("decode.gif"));
    {
        // The inner scope closes the file, which flushes it, before the decoders open it by path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gif);
    }
    const std::pair<const char*, DecodedGif> decoders[] = {
        {"Qt", decodeWithQt(path)},
        {"FFmpeg", decodeWithFfmpeg(path)},
    };
    for (const auto& [name, decoded] : decoders) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        // Must stop the helper on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(decoded.frames.size(), shown.pictures.size());
        EXPECT_EQ(decoded.delaysCentiseconds, shown.delays);
        for (size_t i = 0; i < shown.pictures.size(); ++i) {
            const QImage expected = picture(palette, shown.pictures[i], size.width(), size.height());
            EXPECT_EQ(firstDifference(expected, decoded.frames[i]).toStdString(), "") << "picture " << i;
        }
    }
}

// Takes ints so that values above 127 can be listed without a narrowing error. Each value becomes
// one byte, so 16-bit fields must be split by the caller, low byte first: 300 is 0x2C, 0x01.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

} // namespace

TEST(GifEncoderBytes, SmallFilesAreWrittenByteForByte)
{
    ColorPalette palette;
    palette.colors = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // The global table has 256 entries whatever the palette's size: 3 colours take 9 bytes and 253
    // black entries the other 759, 768 in all.
    const QByteArray colorTable = bytes({10, 20, 30, 40, 50, 60, 70, 80, 90}) + QByteArray(253 * 3, '\0');
    // The application extension that makes viewers repeat: an 11-byte name, then a 3-byte block
    // whose last two bytes are the loop count, 0 meaning forever.
    const QByteArray looping = bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + bytes({0x03, 0x01, 0x00, 0x00, 0x00});
    // Two pixels of index 0: codes clear (256), 0, 0, end (257), nine bits each, least significant bit first.
    const QByteArray image = bytes({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x00, 8, 5, 0x00, 0x01, 0x00, 0x08, 0x08, 0});
    struct Case {
        const char* name;
        bool loop;
        int delay;
        bool withFrame;
        QByteArray delayBytes;
    };
    const Case cases[] = {
        {"looping, a delay of 0 becomes 2", true, 0, true, bytes({2, 0})},
        {"not looping, a delay of 1 becomes 2", false, 1, true, bytes({2, 0})},
        {"a negative delay becomes 2", true, -5, true, bytes({2, 0})},
        {"a delay above 65535 is written as 65535", true, 70000, true, bytes({0xFF, 0xFF})},
        {"an ordinary delay", true, 300, true, bytes({0x2C, 0x01})},
        {"no frames", true, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames;
        if (c.withFrame)
            frames.push_back({{0, 0}, c.delay});
        // The screen descriptor: width 2 and height 1 as 16-bit values, then 0xF7, which announces
        // a global table and, in its low three bits (7), a size of 2^(7 + 1) = 256 entries.
        QByteArray expected = QByteArray("GIF89a") + bytes({2, 0, 1, 0, 0xF7, 0, 0}) + colorTable;
        if (c.loop)
            expected += looping;
        // The graphic control block. Its packed byte 0x04 means "leave the picture in place" with
        // the transparency flag off; the transparent index 255 is written all the same.
        if (c.withFrame)
            expected += bytes({0x21, 0xF9, 0x04, 0x04}) + c.delayBytes + bytes({0xFF, 0}) + image;
        expected += bytes({0x3B});
        // Compared as hex text so that a failure prints readable bytes.
        EXPECT_EQ(encode(QSize(2, 1), palette, frames, c.loop).toHex(' ').toStdString(),
            expected.toHex(' ').toStdString());
    }
}

// Each case lists pixel changes step by step and the image blocks they should produce: the
// smallest rectangle around the changes, or no block when nothing changed.
TEST(GifEncoderFrames, ChangedRectanglesTransparencyAndMergedDelays)
{
    struct Pixel {
        int x, y;
        quint8 index;
    };
    struct Step {
        std::vector<Pixel> changes; // against the frame before
        int delay;
    };
    struct Image {
        int left, top, width, height;
        // 0x04 keeps the picture in place for the next image; 0x05 adds the transparency flag,
        // expected only where the rectangle also holds unchanged pixels. In "corners" two changed
        // pixels span the full 16 x 8, leaving 126 transparent.
        int packed;
        int delay;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Image> expected;
        QByteArray secondImageIndices; // when set: the second image's pixels, row by row
    };
    const Case cases[] = {
        {"three identical frames become one image", {{{}, 7}, {{}, 6}, {{}, 7}}, {{0, 0, 16, 8, 0x04, 20}}, {}},
        {"a merged delay is written as at most 65535", {{{}, 40000}, {{}, 40000}}, {{0, 0, 16, 8, 0x04, 65535}},
            {}},
        {"one changed pixel", {{{}, 10}, {{{10, 4, 5}}, 10}}, {{0, 0, 16, 8, 0x04, 10}, {10, 4, 1, 1, 0x04, 10}},
            {}},
        {"two changed pixels leave the rest of their rectangle transparent", {{{}, 10}, {{{2, 2, 5}, {5, 3, 6}}, 10}},
            {{0, 0, 16, 8, 0x04, 10}, {2, 2, 4, 2, 0x05, 10}},
            bytes({5, 255, 255, 255, 255, 255, 255, 6})},
        {"an identical frame lengthens a changed one", {{{}, 5}, {{{0, 0, 3}}, 5}, {{}, 4}, {{}, 1}},
            {{0, 0, 16, 8, 0x04, 5}, {0, 0, 1, 1, 0x04, 11}}, {}},
        {"changing back is measured against the frame before", {{{}, 5}, {{{1, 1, 3}}, 5}, {{{1, 1, 1}}, 5}},
            {{0, 0, 16, 8, 0x04, 5}, {1, 1, 1, 1, 0x04, 5}, {1, 1, 1, 1, 0x04, 5}}, {}},
        {"corners", {{{}, 5}, {{{0, 0, 2}, {15, 7, 2}}, 5}, {{{15, 0, 9}, {0, 7, 9}}, 5}},
            {{0, 0, 16, 8, 0x04, 5}, {0, 0, 16, 8, 0x05, 5}, {0, 0, 16, 8, 0x05, 5}}, {}},
    };
    const QSize size(16, 8);
    const ColorPalette palette = distinctPalette(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames;
        // Starts as index 1 everywhere and carries over from step to step, which is why setting a
        // pixel to 1 again in "changing back" restores the first picture. The 16 and 8 here and in
        // the offset below must match `size`.
        std::vector<quint8> current(16 * 8, 1);
        for (const Step& step : c.steps) {
            for (const Pixel& p : step.changes)
                current[p.y * 16 + p.x] = p.index;
            frames.push_back({current, step.delay});
        }
        const QByteArray gif = encode(size, palette, frames);
        const GifStructure structure = walk(gif);
        ASSERT_TRUE(structure.error.isEmpty()) << structure.error.toStdString();
        // Guards the indexing below, including images[1] for the case that sets
        // secondImageIndices.
        ASSERT_EQ(structure.images.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            const GifImage& image = structure.images[i];
            const Image& expected = c.expected[i];
            EXPECT_EQ(image.left, expected.left);
            EXPECT_EQ(image.top, expected.top);
            EXPECT_EQ(image.width, expected.width);
            EXPECT_EQ(image.height, expected.height);
            EXPECT_EQ(image.controlPacked, expected.packed);
            EXPECT_EQ(image.delayCentiseconds, expected.delay);
            EXPECT_EQ(image.transparentIndex, 255);
            // No local colour table and no interlacing; every image uses the global table.
            EXPECT_EQ(image.imagePacked, 0);
            // Follows from the 256-entry table: data codes are 0 to 255, clear is 256, end is 257,
            // and codes start 9 bits wide.
            EXPECT_EQ(image.minimumCodeSize, 8);
        }
        if (!c.secondImageIndices.isEmpty()) {
            const LzwCodes codes = readCodes(structure.images[1].data, 8);
            ASSERT_TRUE(codes.error.isEmpty()) << codes.error.toStdString();
            EXPECT_EQ(codes.decoded.toHex(' ').toStdString(), c.secondImageIndices.toHex(' ').toStdString());
        }
        expectDecodersShow(gif, size, palette, shownFrames(frames));
    }
}

TEST(GifEncoderLzw, AFullCodeTableIsClearedAndDecodesInBothDecoders)
{
    const QSize size(200, 100);
    const ColorPalette palette = distinctPalette(255);
    std::vector<Frame> frames {{noise(200 * 100, 255, 1), 10}};
    // A second frame whose changed rectangle is noisy too, so a clear also happens in a partial image.
    std::vector<quint8> second = frames[0].indices;
    const std::vector<quint8> patch = noise(200 * 100, 255, 2);
    // Replaces columns 20 to 179 and rows 10 to 89, a rectangle of 160 x 80 inside the 200 x 100
    // picture.
    for (int y = 10; y < 90; ++y)
        for (int x = 20; x < 180; ++x)
            second[y * 200 + x] = patch[y * 200 + x];
    frames.push_back({second, 10});

    const QByteArray gif = encode(size, palette, frames);
    const GifStructure structure = walk(gif);
    ASSERT_TRUE(structure.error.isEmpty()) << structure.error.toStdString();
    ASSERT_EQ(structure.images.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const LzwCodes codes = readCodes(structure.images[i].data, 8);
        ASSERT_TRUE(codes.error.isEmpty()) << codes.error.toStdString();
        // The checks below read up to index 3841, so at least 3842 codes are needed.
        ASSERT_GE(codes.codes.size(), 3842u);
        EXPECT_EQ(codes.codes[0], 256);
        // Codes 258 to 4095 are assigned after the first 3838 data codes; the 3839th does not fit the table,
        // so it is followed by a clear code, both 12 bits wide, and the codes after it are 9 bits again.
        std::vector<size_t> clears;
        // Starts at 1 to skip the opening clear code, so clears[0] is the first one caused by a
        // full table.
        for (size_t k = 1; k < codes.codes.size(); ++k)
            if (codes.codes[k] == 256)
                clears.push_back(k);
        ASSERT_GE(clears.size(), 2u);
        // Position 0 is the opening clear and positions 1 to 3839 are data codes, which puts the
        // clear at 3840.
        EXPECT_EQ(clears[0], 3840u);
        EXPECT_EQ(codes.widths[3839], 12);
        EXPECT_EQ(codes.widths[3840], 12);
        EXPECT_EQ(codes.widths[3841], 9);
        EXPECT_EQ(codes.codes.back(), 257);
        // The second length holds only if every outer row and column of the patch has a changed
        // pixel; otherwise the rectangle would be smaller. Patch pixels that happen to equal the
        // first frame still count, as transparent ones.
        const int expectedLength = i == 0 ? 200 * 100 : 160 * 80;
        EXPECT_EQ(codes.decoded.size(), expectedLength);
    }
    expectDecodersShow(gif, size, palette, shownFrames(frames));
}

TEST(GifEncoderLzw, DataOf255And256BytesFillSubBlocksExactly)
{
    // Indices 0, 1, 2 ... never repeat a pair, so each pixel costs one 9-bit code: with the clear and end codes,
    // 224 pixels take 226 x 9 = 2034 bits (255 bytes) and 225 pixels 2043 bits (256 bytes).
    struct Case {
        int width;
        std::vector<int> blocks;
    };
    // A sub-block's length is a single byte, so 255 is its maximum and the 256th byte needs a
    // block of its own. The widths stay at 9 bits because 225 pixels add at most 224 table
    // entries, codes 258 to 481, below 512.
    const Case cases[] = {{224, {255}}, {225, {255, 1}}};
    const ColorPalette palette = distinctPalette(255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<quint8> indices(c.width);
        for (int i = 0; i < c.width; ++i)
            indices[i] = quint8(i % 255);
        const std::vector<Frame> frames {{indices, 10}};
        const QByteArray gif = encode(QSize(c.width, 1), palette, frames);
        const GifStructure structure = walk(gif);
        ASSERT_TRUE(structure.error.isEmpty()) << structure.error.toStdString();
        ASSERT_EQ(structure.images.size(), 1u);
        EXPECT_EQ(structure.images[0].subBlockSizes, c.blocks);
        expectDecodersShow(gif, QSize(c.width, 1), palette, shownFrames(frames));
    }
}

TEST(GifEncoderFrames, MovingContentComposesCorrectlyInBothDecoders)
{
    // A noisy background with a square that moves, a second one that blinks, pauses and a return to an earlier
    // picture: the changed rectangles hold many pixels equal to the frame before, which must show through.
    const int width = 64;
    const int height = 48;
    const ColorPalette palette = distinctPalette(255);
    const std::vector<quint8> background = noise(width * height, 200, 7);
    // The square moves 3 right and 1 down per step. Two neighbouring positions fit a 13 x 11
    // rectangle of 143 pixels but cover only 137, so even without the blink 6 corner pixels stay
    // unchanged.
    auto frameAt = [&](int step, bool blink) {
        std::vector<quint8> indices = background;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                indices[(5 + y + step) * width + 3 * step + x] = quint8(250 - (x + y) % 3);
        if (blink)
            for (int x = 40; x < 60; x += 2)
                indices[40 * width + x] = 201;
        return indices;
    };
    std::vector<Frame> frames;
    for (int step = 0; step < 8; ++step)
        frames.push_back({frameAt(step, step % 3 == 1), 6 + step % 2});
    // The pause repeats step 7, so it adds no picture but lengthens that one from 7 to 27.
    frames.push_back({frames.back().indices, 20});
    frames.push_back({frameAt(2, true), 8});
    frames.push_back({frames[0].indices, 9});

    const QByteArray gif = encode(QSize(width, height), palette, frames);
    const GifStructure structure = walk(gif);
    ASSERT_TRUE(structure.error.isEmpty()) << structure.error.toStdString();
    // The decoders would also accept full images without transparency, so this makes sure that the
    // transparent path was really taken.
    EXPECT_TRUE(std::any_of(structure.images.begin(), structure.images.end(),
        [](const GifImage& image) { return image.controlPacked == 0x05; }));
    expectDecodersShow(gif, QSize(width, height), palette, shownFrames(frames));
}

TEST(GifEncoderFrames, QuantizedAndDitheredPicturesSurviveTheRoundTrip)
{
    // The exporter's whole path on painted frames: sampling plan, palette, dithered mapping, encoding.
    const QSize size(96, 54);
    const int frameCount = 40;
    // Depends on k alone, so equal k gives equal pictures. The opaque gradient covers the whole
    // image, whose pixels start uninitialised.
    auto render = [&](int k) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor(20, 40, 120));
        gradient.setColorAt(1, QColor(230, 180, 60));
        painter.fillRect(image.rect(), gradient);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(250, 250, 250));
        painter.drawEllipse(QPointF(10 + k * 2, 27), 8, 8);
        return image;
    };
    const std::vector<int> paletteFrames = ColorQuantizer::paletteFrameIndices(frameCount);
    ASSERT_EQ(paletteFrames.size(), 32u);
    const int stride = ColorQuantizer::samplePixelStride(size.width() * size.height(), int(paletteFrames.size()));
    std::vector<RgbColor> samples;
    samples.reserve(ColorQuantizer::kSampleBudget);
    for (int k : paletteFrames)
        ColorQuantizer::appendSamples(render(k), stride, samples);
    const ColorPalette palette = ColorQuantizer::palette(std::move(samples), 200);
    ASSERT_GT(palette.colors.size(), 100u);

    std::vector<Frame> frames;
    for (int k = 0; k < frameCount; ++k) {
        Frame frame {std::vector<quint8>(size.width() * size.height()), k % 2 ? 7 : 6};
        // Frames 31 to 39 repeat picture 30, so 31 different pictures remain. They merge only if
        // dithering the same picture twice gives the same indices.
        ColorQuantizer::mapToIndices(render(k < 30 ? k : 30), palette, true, frame.indices);
        frames.push_back(std::move(frame));
    }
    const QByteArray gif = encode(size, palette, frames);
    const GifStructure structure = walk(gif);
    ASSERT_TRUE(structure.error.isEmpty()) << structure.error.toStdString();
    EXPECT_EQ(structure.images.size(), 31u);
    // Picture 30 lasts 6 itself, then the five odd frames 31 to 39 add 7 each and the four even
    // ones 32 to 38 add 6 each: 65.
    EXPECT_EQ(structure.images.back().delayCentiseconds, 6 + 7 * 5 + 6 * 4);
    expectDecodersShow(gif, size, palette, shownFrames(frames));
}

TEST(GifEncoderStreaming, FramesReachTheDeviceAsTheyArriveWithOnlyTheLastHeldBack)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ColorPalette palette = distinctPalette(8);
    GifEncoder encoder(&buffer, QSize(32, 32), palette);
    // Signature and screen descriptor (13), 256 colours of 3 bytes (768) and the loop extension
    // (19), all written by the constructor before any frame arrives.
    const qint64 header = 13 + 768 + 19;
    EXPECT_EQ(buffer.size(), header);

    std::vector<quint8> frame(32 * 32, 1);
    encoder.append(frame, 5);
    EXPECT_EQ(buffer.size(), header); // its delay may still grow
    encoder.append(frame, 5);
    EXPECT_EQ(buffer.size(), header);
    // A different picture settles the held one's delay, so this append lets the first image out
    // and holds the new one.
    frame[100] = 2;
    encoder.append(frame, 5);
    const qint64 afterFirst = buffer.size();
    // 8 bytes of graphic control and 10 of image descriptor; anything beyond them is pixel data.
    EXPECT_GT(afterFirst, header + 8 + 10);
    const QByteArray written = buffer.data();
    encoder.finish();
    // What was written earlier must stay as it is: finish() may only add to the end, never go back
    // to patch a delay.
    EXPECT_TRUE(buffer.data().startsWith(written));
    const GifStructure structure = walk(buffer.data());
    ASSERT_TRUE(structure.error.isEmpty()) << structure.error.toStdString();
    ASSERT_EQ(structure.images.size(), 2u);
    EXPECT_EQ(structure.images[0].delayCentiseconds, 10);
    EXPECT_TRUE(structure.loops);
    EXPECT_EQ(structure.loopCount, 0);
}

TEST(GifEncoderFiles, TheDestinationChangesOnlyOnFinish)
{
    enum class End { Finish, Cancel, Destroy, CancelTwice };
    struct Case {
        const char* name;
        bool existing;
        End end;
    };
    const Case cases[] = {
        {"finish replaces an existing file", true, End::Finish},
        {"finish creates the file", false, End::Finish},
        {"cancel keeps an existing file byte for byte", true, End::Cancel},
        {"destroying without finish keeps an existing file", true, End::Destroy},
        {"cancel without a file leaves nothing", false, End::CancelTwice},
    };
    const ColorPalette palette = distinctPalette(255);
    const QByteArray previous = QByteArray("an earlier export\n").repeated(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Export.gif"));
        if (c.existing) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(previous);
        }
        const std::vector<Frame> frames {{noise(120 * 80, 255, 3), 5}, {noise(120 * 80, 255, 4), 5}};
        {
            // The encoder's scope ends before the folder is listed. For End::Destroy, which has no
            // branch below, leaving the scope is the whole action.
            GifEncoder encoder(path, QSize(120, 80), palette);
            for (const Frame& frame : frames)
                encoder.append(frame.indices, frame.delay);
            if (c.end == End::Finish)
                encoder.finish();
            else if (c.end == End::Cancel)
                encoder.cancel();
            else if (c.end == End::CancelTwice) {
                // The second call must do nothing and must not throw.
                encoder.cancel();
                encoder.cancel();
            }
        }
        // Hidden entries are included so that a leftover temporary file shows up, whatever its
        // name.
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.end == End::Finish) {
            EXPECT_EQ(entries, QStringList {QStringLiteral("Export.gif")});
            // Also shows that the constructor's default arguments match the 255 and the looping
            // that encode() passes.
            EXPECT_EQ(readFile(path), encode(QSize(120, 80), palette, frames));
        } else if (c.existing) {
            EXPECT_EQ(entries, QStringList {QStringLiteral("Export.gif")});
            EXPECT_EQ(readFile(path), previous);
        } else {
            EXPECT_TRUE(entries.isEmpty()) << entries.join(QLatin1Char(' ')).toStdString();
        }
    }
}

TEST(GifEncoderFiles, FailuresAreReportedNotSwallowed)
{
    const ColorPalette palette = distinctPalette(255);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // A destination in a folder that does not exist cannot be started.
    try {
        // The constructor itself has to throw; reaching the next line is the failure.
        GifEncoder encoder(dir.filePath(QStringLiteral("missing/Export.gif")), QSize(8, 8), palette);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("Export.gif"))) << error.message().toStdString();
    }
    // The encoder must not create the missing folder on its own.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));

    // A full disk: the write fails somewhere between the frames and finish(), never silently.
    QFile full(QStringLiteral("/dev/full"));
    // Linux's /dev/full fails every write with "no space left". Unbuffered matters, since QFile
    // could otherwise hold small writes back and report the failure later.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_THROW(
        {
            GifEncoder encoder(&full, QSize(200, 200), palette);
            encoder.append(noise(200 * 200, 255, 5), 5);
            encoder.append(noise(200 * 200, 255, 6), 5);
            encoder.finish();
        },
        FileError);

    // Caller errors.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    GifEncoder encoder(&buffer, QSize(4, 4), palette);
    // 4 x 4 needs 16 indices, so 15 are refused. The encoder must still accept finish() after
    // that.
    EXPECT_THROW(encoder.append(std::vector<quint8>(15), 5), std::invalid_argument);
    encoder.finish();
    // std::invalid_argument is itself a std::logic_error, so the size is right here, to leave the
    // finished encoder as the only reason to throw.
    EXPECT_THROW(encoder.append(std::vector<quint8>(16), 5), std::logic_error);
    // GIF stores width and height in 16 bits, so 70000 cannot be written.
    EXPECT_THROW(GifEncoder(&buffer, QSize(70000, 4), palette), std::invalid_argument);
}
