// How the arrange check finds the inspector's Arrange control among widgets it knows nothing of: segmented controls
// by their segment count, depth first, a control's own children never searched.
#include "LookPanels/SegmentedPicker.h"
#include "SelfTest/ArrangeCheck.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

SegmentedPicker* picker(int segments, QWidget* parent)
{
    std::vector<SegmentedPicker::Segment> list;
    for (int i = 0; i < segments; ++i)
        list.push_back({ QString::number(i), {} });
    auto* made = new SegmentedPicker(list, parent);
    parent->layout()->addWidget(made);
    return made;
}

QWidget* box(QWidget* parent)
{
    auto* made = new QWidget(parent);
    new QVBoxLayout(made);
    if (parent->layout())
        parent->layout()->addWidget(made);
    return made;
}

} // namespace

// A tree with a three-segment control first and two four-segment ones, the first of those deeper down: the first
// four-segment control in depth-first order is taken; none of five segments is there.
TEST(ArrangeControlFinder, TakesTheFirstControlOfThatManySegmentsDepthFirst)
{
    QWidget root;
    new QVBoxLayout(&root);
    QWidget* upper = box(&root);
    SegmentedPicker* three = picker(3, upper);
    QWidget* deeper = box(box(upper));
    SegmentedPicker* first = picker(4, deeper);
    SegmentedPicker* second = picker(4, box(&root));

    EXPECT_EQ(SelfTest::findSegmentedControl(&root, 4), first);
    EXPECT_EQ(SelfTest::findSegmentedControl(&root, 3), three);
    EXPECT_EQ(SelfTest::findSegmentedControl(&root, 5), nullptr);
    EXPECT_EQ(SelfTest::findSegmentedControl(deeper->parentWidget()->parentWidget(), 4), first);
    EXPECT_EQ(SelfTest::findSegmentedControl(second->parentWidget(), 4), second);
    EXPECT_EQ(SelfTest::findSegmentedControl(nullptr, 4), nullptr);
    EXPECT_EQ(first->property("segmentCount").toInt(), 4);
    EXPECT_EQ(first->segmentRect(1), first->segment(1)->geometry());
    EXPECT_TRUE(first->segmentRect(4).isEmpty());
}
