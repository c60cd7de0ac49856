// Movies cut off while they were written: a cut inside a fragment's header makes FFmpeg refuse the whole file,
// and trimming takes it back to its last whole box; everything else is left as it is.
#include "Platform/Media/CutOffMovie.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Support/Error.h"
#include "TestSupport/MovieCuts.h"
#include "TestSupport/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Three seconds at 30 fps with sound, in fragments of a second, as a recording writes it.
void writeRecordingLike(const QString& path)
{
    SyntheticMovie movie;
    movie.frameCount = 90;
    movie.fragmented = true;
    movie.paintFrame = [size = movie.size](int k) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(k * 2, 128, 64));
        return image;
    };
    movie.tones = { { 440, 0.5, SyntheticMovie::AudioCodec::PcmFloat } };
    movie.write(path);
}

QByteArray box(const char* type, QByteArray body)
{
    QByteArray header(8, '\0');
    qToBigEndian<quint32>(quint32(8 + body.size()), header.data());
    std::memcpy(header.data() + 4, type, 4);
    return header + body;
}

} // namespace

// Every cut inside the header of the last fragment, eight bytes apart: FFmpeg refuses the movie for some of them,
// and after trimming each reads again, ending with whole fragments.
TEST(CutOffMovie, ACutInsideAFragmentHeaderIsTrimmedAndTheMovieReadsAgain)
{
    QTemporaryDir folder;
    const QString whole = folder.filePath(QStringLiteral("whole.mov"));
    writeRecordingLike(whole);
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const MediaProbe wholeProbe = MediaProbe::of(whole);
    ASSERT_NE(wholeProbe.firstVideo(), nullptr);
    const int wholeFrames = wholeProbe.firstVideo()->frameCount;
    qint64 lastFragment = -1;
    qint64 lastFragmentSize = 0;
    for (const MovieBox& box : movieBoxes(bytes)) {
        if (box.type == "moof") {
            lastFragment = box.offset;
            lastFragmentSize = box.size;
        }
    }
    ASSERT_GT(lastFragment, 0);

    const QString path = folder.filePath(QStringLiteral("capture.mov"));
    int refused = 0;
    for (qint64 into = 1; into < lastFragmentSize; into += 8) {
        SCOPED_TRACE(into);
        writeFile(path, bytes.left(lastFragment + into));
        try {
            MediaProbe::of(path);
        } catch (const Error&) {
            ++refused;
        }
        EXPECT_EQ(trimCutOffMovie(path), into);
        EXPECT_EQ(QFileInfo(path).size(), lastFragment);
        const MediaProbe probe = MediaProbe::of(path);
        ASSERT_NE(probe.firstVideo(), nullptr);
        EXPECT_GT(probe.firstVideo()->frameCount, 0);
        EXPECT_LT(probe.firstVideo()->frameCount, wholeFrames);
        EXPECT_EQ(trimCutOffMovie(path), 0) << "trimming again changes nothing";
    }
    EXPECT_GT(refused, 0) << "some of these cuts make the movie unreadable untrimmed";
}

TEST(CutOffMovie, LeavesAloneWhatReadsAsItIsAndWhatItDoesNotKnow)
{
    QTemporaryDir folder;
    const QByteArray ftyp = box("ftyp", QByteArray("qt  \0\0\2\0qt  ", 12));
    QByteArray cutLargeBox = ftyp + box("free", "x");
    cutLargeBox += QByteArray::fromHex("00000001"
                                       "6d6f6f66"
                                       "0000000000100000"); // a 64-bit "moof" of 1 MiB
    const struct {
        const char* name;
        QByteArray bytes; // empty: a real movie, cut inside its samples
        qint64 removed;
    } cases[] = {
        { "a movie cut inside its samples", {}, 0 },
        { "whole boxes", ftyp + box("free", "abc"), 0 },
        { "not a movie", QByteArray("just some text that is longer than a box header"), 0 },
        { "a box smaller than its header",
            ftyp
                + QByteArray::fromHex("00000004"
                                      "66726565"),
            0 },
        { "a box running to the end of the file",
            ftyp
                + QByteArray::fromHex("00000000"
                                      "6d6f6f66")
                + "xyz",
            0 },
        { "a cut inside a box's header", ftyp + box("free", "a") + QByteArray::fromHex("000010"), 3 },
        { "a cut inside a 64-bit box", cutLargeBox, 16 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("movie.mov"));
        if (c.bytes.isEmpty()) {
            writeRecordingLike(path);
            cutMovie(path, MovieCut::insideMediaData);
        } else {
            writeFile(path, c.bytes);
        }
        const qint64 before = QFileInfo(path).size();
        EXPECT_EQ(trimCutOffMovie(path), c.removed);
        EXPECT_EQ(QFileInfo(path).size(), before - c.removed);
        if (c.bytes.isEmpty()) {
            EXPECT_NO_THROW(MediaProbe::of(path));
        }
    }
    EXPECT_THROW(trimCutOffMovie(folder.filePath(QStringLiteral("missing.mov"))), FileError);
}
