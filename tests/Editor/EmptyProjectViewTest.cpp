#include "Editor/EmptyProjectView.h"

#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "TestSupport/Artefacts.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Ink on a button's grab: at least 60 grey levels from the button's own fill, taken at its left edge halfway down.
bool inked(const QImage& image, int x, int y)
{
    return std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(2, image.height() / 2))) > 60;
}

} // namespace

// Each button of the empty project shows its symbol with the gap Tavrin's buttons leave between an icon and its text:
// the last column of the symbol's ink (what changes when the symbol is taken away) and the first of the words' ink
// stand at least Metrics::tightSpacing apart.
TEST(EmptyProjectView, EachButtonsIconStandsApartFromItsText)
{
    applyApplicationLook();
    Icons::install();
    EmptyProjectView view({}, {}, {});
    view.resize(720, 400);
    view.show();
    test::keepGrab(view.grab().toImage(), QStringLiteral("editor-empty-project.png"));
    ASSERT_EQ(view.buttons().size(), 3);
    for (QPushButton* button : view.buttons()) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_FALSE(button->icon().isNull());
        const QImage shown = button->grab().toImage();
        const QIcon icon = button->icon();
        QPixmap blank(button->iconSize());
        blank.fill(Qt::transparent);
        button->setIcon(QIcon(blank));
        const QImage wordsOnly = button->grab().toImage();
        button->setIcon(icon);
        ASSERT_EQ(shown.size(), wordsOnly.size());

        int iconRight = -1;
        for (int x = 0; x < shown.width(); ++x)
            for (int y = 0; y < shown.height(); ++y)
                if (shown.pixel(x, y) != wordsOnly.pixel(x, y) && inked(shown, x, y))
                    iconRight = std::max(iconRight, x);
        int textLeft = -1;
        for (int x = iconRight + 1; x < wordsOnly.width() && textLeft < 0; ++x)
            for (int y = 0; y < wordsOnly.height() && textLeft < 0; ++y)
                if (inked(wordsOnly, x, y))
                    textLeft = x;
        ASSERT_GE(iconRight, 0) << "the symbol draws";
        ASSERT_GE(textLeft, 0) << "the words stand right of the symbol";
        EXPECT_GE(textLeft - iconRight - 1, Metrics::tightSpacing);
    }
}
