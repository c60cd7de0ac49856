#include "Editor/EmptyProjectView.h"

#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/SymbolGap.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace tavrin;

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
        EXPECT_GE(
            test::symbolGap(button, [button](const QIcon& icon) { button->setIcon(icon); }), Metrics::tightSpacing);
    }
}
