/*
 * Walks a movie's top-level boxes by their stored sizes, then shortens the file to end in the
 * middle of a chosen one, so a test gets a recording broken at a known place.
 */
#include "TestSupport/MovieCuts.h"

#include <QFile>
#include <QtEndian>

#include <stdexcept>

namespace tavrin::test {

std::vector<MovieBox> movieBoxes(const QByteArray& bytes)
{
    std::vector<MovieBox> boxes;
    for (qint64 at = 0; at + 8 <= bytes.size();) {
        // The size covers the 8-byte header too, so anything smaller is refused; a size of 0 would
        // keep the loop on the same box forever.
        const qint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        if (size < 8)
            throw std::runtime_error("the movie's boxes do not add up");
        boxes.push_back({ at, size, bytes.mid(at + 4, 4) });
        at += size;
    }
    return boxes;
}

qint64 cutMovie(const QString& path, MovieCut where)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the movie to cut");
    const QByteArray bytes = file.readAll();
    file.close();
    const QByteArray wanted
        = where == MovieCut::insideMediaData ? QByteArrayLiteral("mdat") : QByteArrayLiteral("moof");
    qint64 cutAt = -1;
    for (const MovieBox& box : movieBoxes(bytes)) {
        // A later match replaces an earlier one. A 1000-byte box at offset 4000 gives a cut at
        // 4500.
        if (box.offset < bytes.size() / 2 && box.type == wanted)
            cutAt = box.offset + box.size / 2;
    }
    if (cutAt < 0)
        throw std::runtime_error("no box of that kind to cut inside");
    if (!file.resize(cutAt))
        throw std::runtime_error("cannot cut the movie");
    return cutAt;
}

} // namespace tavrin::test
