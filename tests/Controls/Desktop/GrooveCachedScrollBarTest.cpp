#include "Controls/GrooveCachedScrollBar.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QCursor>
#include <QHoverEvent>
#include <QImage>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// A bar whose held press can be told to stop repeating, so that it stands still where the press left it.
template <class Bar> struct Held : Bar {
    Held()
        : Bar(Qt::Vertical)
    {
    }
    void stopRepeating() { this->setRepeatAction(QAbstractSlider::SliderNoAction); }
};

// The point at the middle of a part of the bar.
QPoint centre(QScrollBar* bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
}

using Step = std::function<void(QScrollBar*)>;
struct Case {
    const char* name;
    Step step;
};

// Moves the pointer to pos of target with no button held. QTest then moves the real pointer, and the X server's
// answer (the hover over the bar, or its leaving) comes back later: a loaded machine can grab the bar before it has
// one, so the step waits for it.
void pointTo(QScrollBar* bar, QWidget* target, QPoint pos)
{
    struct Seen : QObject {
        QPoint hovered { -1, -1 };
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove)
                hovered = static_cast<QHoverEvent*>(event)->position().toPoint();
            return false;
        }
    } seen;
    bar->installEventFilter(&seen);
    QTest::mouseMove(target, pos);
    const QPoint onBar = bar->mapFromGlobal(target->mapToGlobal(pos));
    const bool over = bar->rect().contains(onBar);
    waitTurningEvents([&] { return over ? seen.hovered == onBar && bar->underMouse() : !bar->underMouse(); }, 10);
    bar->removeEventFilter(&seen);
}

Step move(QStyle::SubControl part)
{
    return [part](QScrollBar* bar) { pointTo(bar, bar, centre(bar, part)); };
}

Step press(QStyle::SubControl part)
{
    return [part](QScrollBar* bar) { QTest::mousePress(bar, Qt::LeftButton, {}, centre(bar, part)); };
}

Step release(QStyle::SubControl part)
{
    return [part](QScrollBar* bar) { QTest::mouseRelease(bar, Qt::LeftButton, {}, centre(bar, part)); };
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "idle", [](QScrollBar*) {} },
        { "page jumps", [](QScrollBar* bar) { bar->setValue(bar->value() + 3 * bar->pageStep()); } },
        { "hovering the handle", move(QStyle::SC_ScrollBarSlider) },
        { "hovering the trough", move(QStyle::SC_ScrollBarAddPage) },
        { "hovering the down arrow", move(QStyle::SC_ScrollBarAddLine) },
        { "pressing the down arrow", press(QStyle::SC_ScrollBarAddLine) },
        { "releasing the down arrow", release(QStyle::SC_ScrollBarAddLine) },
        { "pressing the trough", press(QStyle::SC_ScrollBarAddPage) },
        { "releasing in the trough", release(QStyle::SC_ScrollBarAddPage) },
        { "pressing the handle", press(QStyle::SC_ScrollBarSlider) },
        { "dragging the handle",
            [](QScrollBar* bar) { QTest::mouseMove(bar, centre(bar, QStyle::SC_ScrollBarSlider) + QPoint(0, 120)); } },
        { "releasing the handle", release(QStyle::SC_ScrollBarSlider) },
        { "pressing the up arrow", press(QStyle::SC_ScrollBarSubLine) },
        { "leaving the pressed up arrow", move(QStyle::SC_ScrollBarAddPage) },
        { "releasing off the up arrow", release(QStyle::SC_ScrollBarAddPage) },
        { "the pointer gone", [](QScrollBar* bar) { pointTo(bar, bar->window(), QPoint(200, 200)); } },
        { "disabled", [](QScrollBar* bar) { bar->setEnabled(false); } },
    };
    return all;
}

struct Grabs {
    std::vector<QImage> grabs; // one a case
    std::vector<int> values;
    std::vector<int> grooveDraws; // the caching bar's count after each case
};

// Every case in turn on a bar alone in a window of its own, the pointer its alone, grabbed after each.
template <class Bar> Grabs runCases()
{
    // The pointer starts far from the bar, wherever the run before left it.
    QCursor::setPos(QPoint(1500, 900));
    QWidget window;
    window.resize(40, 700);
    auto* bar = new Held<Bar>;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    bar->setRange(0, 70000);
    bar->setPageStep(900);
    bar->setSingleStep(20);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Active from the start: the window's activation arriving later would change how the bar is drawn.
    QApplication::setActiveWindow(&window);
    Grabs run;
    for (const Case& c : cases()) {
        c.step(bar);
        bar->stopRepeating();
        run.grabs.push_back(bar->grab().toImage().convertToFormat(QImage::Format_RGB32));
        run.values.push_back(bar->value());
        if constexpr (std::is_same_v<Bar, GrooveCachedScrollBar>)
            run.grooveDraws.push_back(bar->grooveDraws());
    }
    return run;
}

// Where two grabs first differ, with both pixels; "none" when they are alike.
std::string firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "the sizes";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): #%3 against #%4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .toStdString();
    return "none";
}

} // namespace

// Through hovering, presses on each part, a drag of the handle, page jumps and a disabled bar, the caching bar
// paints exactly what a plain QScrollBar paints; page jumps alone draw its groove no more.
TEST(GrooveCachedScrollBar, PaintsLikeAPlainScrollBarAndDrawsItsGrooveOnce)
{
    const Grabs plain = runCases<QScrollBar>();
    const Grabs cached = runCases<GrooveCachedScrollBar>();
    ASSERT_EQ(plain.grabs.size(), cases().size());
    ASSERT_EQ(cached.grabs.size(), cases().size());
    for (size_t i = 0; i < cases().size(); ++i) {
        const std::string name = cases()[i].name;
        SCOPED_TRACE(name);
        EXPECT_EQ(plain.values[i], cached.values[i]);
        EXPECT_EQ(firstDifference(plain.grabs[i], cached.grabs[i]), "none");
        if (plain.grabs[i] != cached.grabs[i]) {
            keepGrab(plain.grabs[i], QStringLiteral("scroll-bar-plain-%1.png").arg(i));
            keepGrab(cached.grabs[i], QStringLiteral("scroll-bar-cached-%1.png").arg(i));
        }
        if (name == "page jumps") {
            EXPECT_EQ(cached.grooveDraws[i], cached.grooveDraws[i - 1]) << "a page jump copies the groove";
        }
    }
    EXPECT_GE(cached.grooveDraws.front(), 1);
}
