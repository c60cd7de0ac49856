#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"
#include "TestSupport/ContainerMovies.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/Printers.h"
#include "TestSupport/TestFiles.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Reason = MediaInputError::Reason;

void writeMovie(const QString& path, int frameCount)
{
    SyntheticMovie movie;
    movie.frameCount = frameCount;
    movie.paintFrame = [size = movie.size](int) { return splitFrame(size, Qt::red, Qt::blue); };
    movie.write(path);
}

// Runs the test body with the working folder set to `folder`, so relative paths can be tried.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder)
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// The most memory the process has held at once, in KiB.
long peakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Inputs that must never reach a demuxer that opens other files, a network protocol or a device, and
// inputs that are not media at all. Each is refused with its reason and sentence; a real movie "a.mov" lies
// beside them, so a playlist or script that was followed would succeed.
TEST(MediaInput, RefusesWhatIsNotAnAllowedLocalMediaFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const WorkingFolder working(folder.path());
    writeMovie(QStringLiteral("a.mov"), 10);
    const QByteArray playlist
        = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\na.mov\n#EXT-X-ENDLIST\n";
    writeFile(QStringLiteral("playlist.mp4"), playlist);
    writeFile(QStringLiteral("playlist.ts"), playlist);
    writeFile(QStringLiteral("script.mov"), "ffconcat version 1.0\nfile 'a.mov'\nfile 'a.mov'\n");
    writeFile(QStringLiteral("notes.mp4"), "These are my notes, not a movie.\n");
    writeFile(QStringLiteral("empty.mov"), "");
    QFile movie(QStringLiteral("a.mov"));
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    // Its header without the index at its end: recognised, but damaged.
    writeFile(QStringLiteral("cut.mov"), movie.read(200));
    QDir().mkdir(QStringLiteral("folder.mov"));
    // An animated PNG of a few hundred bytes whose chunk claims far more than the file holds (FFmpeg would
    // allocate for the claim).
    writeFile(QStringLiteral("claims.png"),
        QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAIAAACDRijCAAAACXBIWXMAAAABAAAAAQBPJcTWAAAACGFjVEwAAAADAAAAAM7tusAAAAAa"
            "ZmJUTAAAAAAAAAAYAAAAEAAAAAAAAAAAAAEACgAAaufSoAAAAGJJREFUeJxjYICB/zAExED4HyHw/z+E/58BWQyC4IABKioqKioqKi"
            "ogU1RBUlQgU0NSSVBUICoqKioqKioh7Zxj+G/M8L+Y4f/Ohmaf/xn8Z+j5z3F0ICDg85+B5z8DAw4JJNH//5EkcKkfOIMAKENrlZY7"
            "MeoAAAAASUVORDFCYII="));

    struct RefuseCase {
        const char* name;
        QString path;
        Reason reason;
        const char* detailMentions;
    };
    const std::vector<RefuseCase> cases {
        { "HLS playlist named .mp4", QStringLiteral("playlist.mp4"), Reason::UnsupportedFormat, "hls" },
        { "HLS playlist named .ts", QStringLiteral("playlist.ts"), Reason::UnsupportedFormat, "hls" },
        { "concat script named .mov", QStringLiteral("script.mov"), Reason::UnsupportedFormat, "" },
        { "text file", QStringLiteral("notes.mp4"), Reason::UnsupportedFormat, "" },
        { "empty file", QStringLiteral("empty.mov"), Reason::UnsupportedFormat, "" },
        { "truncated movie", QStringLiteral("cut.mov"), Reason::Unreadable, "" },
        { "missing file", QStringLiteral("missing.mp4"), Reason::NotFound, "" },
        { "empty path", QString(), Reason::NotFound, "" },
        { "URL", QStringLiteral("http://127.0.0.1:9/a.mov"), Reason::NotFound, "" },
        { "protocol prefix of a missing file", QStringLiteral("concat:a.mov|a.mov"), Reason::NotFound, "" },
        { "folder", QStringLiteral("folder.mov"), Reason::CannotOpen, "" },
        { "device", QStringLiteral("/dev/zero"), Reason::CannotOpen, "" },
        { "animated PNG with a chunk past its end", QStringLiteral("claims.png"), Reason::Unreadable, "chunk" },
    };
    for (const RefuseCase& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            openMediaInput(row.path);
            ADD_FAILURE() << "opened";
        } catch (const MediaInputError& error) {
            EXPECT_EQ(error.reason(), row.reason) << error.detail().toStdString();
            EXPECT_EQ(error.message(), MediaInputError::sentence(row.reason));
            EXPECT_TRUE(error.detail().contains(QLatin1String(row.detailMentions))) << error.detail().toStdString();
        }
    }
    EXPECT_EQ(MediaInputError::sentence(Reason::UnsupportedFormat),
        QStringLiteral("That file is not a supported movie or audio file."));
}

// A movie fragment of 193 bytes whose sample table claims tens of millions of samples. FFmpeg reserves its tables
// for the count a header claims before it reads the entries; the file is refused without the process growing by
// the gigabyte the claim asks for.
TEST(MediaInput, RefusesTablesThatClaimMoreThanTheFileHolds)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("claims.mov"));
    writeFile(path,
        QByteArray::fromBase64(
            "AAAAFGZ0eXBxdCAgAWZvcioqKioqKgI7dHJhawAAAFx0a2hkAAAAAwAAAAAAAAAAAAAAAQAAAAIAEAAAAAC7AAACAAAAJndhb29m"
            "AADRlwQAQGAAAHJfZGV0ZWN0AFh0cmFmAHRyAAAAAAAAAAAAAAAAAEhtdmV4AAAAIHRyZXgAAPAAAAAAAQAAAAEAAAAAAAAAAABy"
            "YWYAAAAcdGZoZAACADgAAAABAAAAgAAAAAAAAAAAAAAAIHRydW7BAAACBQ=="));
    const long peakBefore = peakResidentKiB();
    try {
        openMediaInput(path);
        ADD_FAILURE() << "opened";
    } catch (const MediaInputError& error) {
        EXPECT_EQ(error.reason(), Reason::Unreadable) << error.detail().toStdString();
    }
    // The peak moves only past the earlier one, so this holds as long as the test program had not already held
    // more than the claim; reserving for the claim took it to 750 MB.
    EXPECT_LT(peakResidentKiB() - peakBefore, 128 * 1024);
}

// A path that reads like a protocol ("concat:", "subfile,", "file:") is the name of a file in the working
// folder and opens that file, not what the protocol would make of it.
TEST(MediaInput, OpensPathsThatLookLikeProtocolsAsFiles)
{
    QTemporaryDir folder;
    const WorkingFolder working(folder.path());
    writeMovie(QStringLiteral("a.mov"), 10);
    writeMovie(QStringLiteral("b.mov"), 10);
    struct OpenCase {
        QString path;
        int frameCount;
    };
    const std::vector<OpenCase> cases {
        { QStringLiteral("concat:a.mov|b.mov"), 7 },
        { QStringLiteral("file:b.mov"), 5 },
        { QStringLiteral("subfile,,start,0,end,100,,:a.mov"), 3 },
    };
    for (const OpenCase& row : cases) {
        SCOPED_TRACE(row.path.toStdString());
        writeMovie(row.path, row.frameCount);
        EXPECT_EQ(MediaProbe::of(row.path).firstVideo()->frameCount, row.frameCount);
        EXPECT_EQ(MediaProbe::of(QDir(folder.path()).filePath(row.path)).firstVideo()->frameCount, row.frameCount);
    }
}

// The opener forces the file protocol on everything the demuxer opens itself and allows only its containers.
TEST(MediaInput, LeavesTheInputRestrictedToFilesAndAllowedContainers)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.mp4"));
    writeMovie(path, 4);
    const DemuxerContext input = openMediaInput(path);
    ASSERT_TRUE(input);
    EXPECT_STREQ(input->protocol_whitelist, "file");
    ASSERT_NE(input->format_whitelist, nullptr);
    EXPECT_FALSE(QByteArray(input->format_whitelist).contains("hls"));
    EXPECT_TRUE(allowedContainers().contains(QString::fromLatin1(input->iformat->name)));
}

// The containers of movies found on Linux desktops open and decode at their own, odd, size: MPEG program and
// transport streams, AVI, Ogg video and FLV, each made by the ffmpeg tool.
TEST(MediaInput, OpensTheCommonMovieContainers)
{
    QTemporaryDir folder;
    for (const ContainerMovie& movie : containerMovies()) {
        SCOPED_TRACE(movie.fileName);
        const QString path = folder.filePath(QString::fromLatin1(movie.fileName));
        ASSERT_TRUE(writeContainerMovie(path, movie, QSize(720, 405)));
        try {
            const DemuxerContext input = openMediaInput(path);
            EXPECT_STREQ(input->iformat->name, movie.demuxer);
            const MediaProbe probe = MediaProbe::of(path);
            ASSERT_TRUE(probe.firstVideo());
            EXPECT_EQ(probe.firstVideo()->displaySize(), QSizeF(720, 405));
            EXPECT_EQ(probe.audioTrackCount(), 1);
            const DecodedVideo video = decodeVideo(path);
            EXPECT_GE(video.frameCount, 20);
            EXPECT_EQ(video.first.size(), QSize(720, 405));
        } catch (const MediaInputError& error) {
            ADD_FAILURE() << error.message().toStdString() << " " << error.detail().toStdString();
        }
    }
}
