#pragma once

#include <QImage>

namespace tavrin {

// Blurs the alpha of a premultiplied 32-bit image whose colour is black (so only alpha is non-zero), in place,
// with three box passes per axis, which together approach a Gaussian of deviation sigma (in pixels). The
// picture stays black: colour it afterwards (for example by filling with QPainter::CompositionMode_SourceIn).
// A sigma under about 1 leaves the image as it is. Runs on the caller's thread.
void blurBlackImage(QImage& image, double sigma);

} // namespace tavrin
