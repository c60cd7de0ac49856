/*
 * Holds a table of container formats with their ffmpeg arguments and writes a short movie for a
 * chosen entry. The table is built on the first call and lives to the program's end, so references
 * to its entries stay valid.
 */
#include "TestSupport/ContainerMovies.h"

#include "TestSupport/CommandLine.h"

namespace tavrin::test {

const std::vector<ContainerMovie>& containerMovies()
{
    static const std::vector<ContainerMovie> movies {
        { "movie.mpg", { "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg" }, "mpeg" },
        { "movie.mpeg", { "-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg" }, "mpeg" },
        { "movie.ts", { "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts" }, "mpegts" },
        { "movie.mts", { "-c:v", "mpeg2video", "-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1" }, "mpegts" },
        { "movie.m2ts", { "-c:v", "mpeg2video", "-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1" }, "mpegts" },
        { "movie.avi", { "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-f", "avi" }, "avi" },
        { "movie.ogv", { "-c:v", "libtheora", "-c:a", "libvorbis", "-f", "ogg" }, "ogg" },
        { "movie.flv", { "-c:v", "flv1", "-c:a", "aac", "-f", "flv" }, "flv" },
    };
    return movies;
}

bool writeContainerMovie(const QString& path, const ContainerMovie& movie, QSize size)
{
    // ffmpeg's "testsrc" keeps an odd size as it is (its sibling testsrc2 rounds it down to even).
    const QString picture = QStringLiteral("testsrc=size=%1x%2:rate=25").arg(size.width()).arg(size.height());
    // Both generated sources are endless; "-t 1" stands after the inputs and so limits the output
    // to one second.
    QStringList arguments { "-v", "error", "-y", "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000", "-t", "1" };
    // ffmpeg applies options to the file named after them, so the codecs must come after the
    // inputs and before the path.
    arguments << movie.codecs << path;
    return runCommand(QStringLiteral("ffmpeg"), arguments);
}

} // namespace tavrin::test
