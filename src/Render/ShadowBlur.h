#pragma once

#include <QImage>

namespace tavrin {

// Blurs the alpha of a premultiplied black picture (ARGB32 premultiplied) with a Gaussian of the given deviation,
// in place, and scales it by `opacity`: the soft drop shadows of the pictures drawn in code (the pointer sprite,
// the numbered step badge). Separable: one horizontal and one vertical pass over a float copy. Any thread.
void blurBlackShadow(QImage& image, double sigma, double opacity);

} // namespace tavrin
