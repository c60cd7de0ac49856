/*
 * Draws the button twice, once as it stands and once with a transparent icon of the same size, and
 * compares the two pictures pixel by pixel. Pixels that differ belong to the symbol; the second
 * picture alone then gives the words.
 */
#include "TestSupport/SymbolGap.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

namespace tavrin::test {

int symbolGap(QAbstractButton* button, const std::function<void(const QIcon&)>& setIcon)
{
    const QImage shown = button->grab().toImage();
    const QIcon icon = button->icon();
    // A pixmap of the full icon size, not a null icon, keeps the symbol's room in the layout, so
    // the words stay put.
    QPixmap blank(button->iconSize());
    blank.fill(Qt::transparent);
    setIcon(QIcon(blank));
    const QImage wordsOnly = button->grab().toImage();
    setIcon(icon);
    if (shown.size() != wordsOnly.size())
        return -1;
    const auto inked = [](const QImage& image, int x, int y) {
        return std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(2, image.height() / 2))) > 60;
    };
    int iconRight = -1;
    for (int x = 0; x < shown.width(); ++x)
        for (int y = 0; y < shown.height(); ++y)
            if (shown.pixel(x, y) != wordsOnly.pixel(x, y) && inked(shown, x, y))
                iconRight = std::max(iconRight, x);
    if (iconRight < 0)
        return -1;
    // With iconRight 20 and the first words' ink at x 27, the gap is 27 - 20 - 1 = 6 columns.
    for (int x = iconRight + 1; x < wordsOnly.width(); ++x)
        for (int y = 0; y < wordsOnly.height(); ++y)
            if (inked(wordsOnly, x, y))
                return x - iconRight - 1;
    return -1;
}

} // namespace tavrin::test
