#pragma once

// Still pictures in formats Qt cannot write, made for the import tests.

#include <QImage>
#include <QString>

namespace tavrin::test {

// Writes the picture as a HEIC file (HEVC through libheif's encoder, as a phone stores its photos).
void writeHeic(const QImage& picture, const QString& path);

} // namespace tavrin::test
