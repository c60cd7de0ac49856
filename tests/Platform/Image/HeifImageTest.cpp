/*
 * Builds HEIF data in memory and on disk, then checks two steps a caller takes: recognising a file
 * from its first bytes, and decoding it under a limit on pixels. Refused data comes back as a null
 * image.
 */
#include "Platform/Image/HeifImage.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

QByteArray box(const char* brand)
{
    // The literal is split because f is a hex digit and would otherwise join \x18. The explicit
    // length of 8 keeps the leading zero bytes, which would end a plain C string at once.
    return QByteArray::fromRawData("\0\0\0\x18" "ftyp", 8) + QByteArray(brand) + QByteArray(4, '\0');
}

TEST(HeifImage, KnowsHeifFilesByTheirBrand)
{
    struct Case {
        QByteArray head;
        bool heif;
    };
    const Case cases[] = {
        { box("heic"), true },
        { box("mif1"), true },
        { box("heix"), true },
        { box("avif"), false }, // the same boxes, another picture codec
        { box("qt  "), false }, // a QuickTime movie
        { box("heic").left(11), false },
        { QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeifImage::isHeif(c.head), c.heif) << c.head.toHex().toStdString();
}

TEST(HeifImage, DecodesThePictureWithinThePixelLimit)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("photo.heic"));
    writeHeic(splitFrame(QSize(64, 32), Qt::red, Qt::blue), path);
    const QByteArray bytes = readFile(path);

    const QImage picture = HeifImage::decode(bytes, 64 * 32);
    ASSERT_EQ(picture.size(), QSize(64, 32));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(colourNear(picture.pixel(10, 16), Qt::red, 8));
    EXPECT_TRUE(colourNear(picture.pixel(54, 16), Qt::blue, 8));

    // The limit is inclusive: 2048 pixels pass at 2048 and fail at 2047. The damaged inputs below
    // get a far larger limit, so size cannot be why they fail.
    EXPECT_TRUE(HeifImage::decode(bytes, 64 * 32 - 1).isNull());
    EXPECT_TRUE(HeifImage::decode(bytes.left(bytes.size() / 2), 1 << 20).isNull());
    EXPECT_TRUE(HeifImage::decode(box("heic") + QByteArray(100, 'x'), 1 << 20).isNull());
}

} // namespace
} // namespace tavrin
