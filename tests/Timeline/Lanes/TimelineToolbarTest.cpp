#include "TestSupport/TimelineWorld.h"
#include "TestSupport/Waiting.h"

#include "Timeline/ShortcutButton.h"
#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineToolbar.h"
#include "Timeline/TimelineView.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The toolbar in a real window over the X server the lanes' tests start: the timeline with a line edit above
// it, as the editor has text fields beside its timeline.
class TimelineToolbarTest : public testing::Test {
protected:
    void open(std::vector<ClipSegment> cuts, int viewWidth = 1044)
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        world = std::make_unique<TimelineWorld>(std::move(cuts));
        window = std::make_unique<QWidget>();
        field = new QLineEdit(window.get());
        view = new TimelineView(world->model.get(), window.get());
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(field);
        column->addWidget(view);
        window->resize(viewWidth, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    }

    // Writes a grab where a person can look at it, when the run names a folder for that.
    static void keep(const QImage& image, const QString& name)
    {
        const QString folder = qEnvironmentVariable("TAVRIN_TEST_ARTEFACTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(QDir(folder).filePath(name));
    }

    TimelineToolbar* toolbar() const { return view->toolbar(); }
    int clipCount() const { return int(world->edits().cuts.segments.size()); }

    std::unique_ptr<TimelineWorld> world;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    TimelineView* view = nullptr;
};

} // namespace

TEST(TimelineToolbarTexts, TimesCountsAndSteps)
{
    EXPECT_EQ(TimelineToolbar::timeText(5, 62), QStringLiteral("00:05 / 01:02"));
    EXPECT_EQ(TimelineToolbar::timeText(0, 3603), QStringLiteral("00:00 / 1:00:03"));

    const struct {
        int count;
        const char* clips;
        const char* zooms;
    } counts[] = { { 0, "", "" }, { 1, "", "1 zoom" }, { 2, "2 clips", "2 zooms" }, { 3, "3 clips", "3 zooms" } };
    for (const auto& row : counts) {
        EXPECT_EQ(TimelineToolbar::clipCountText(row.count), QString::fromUtf8(row.clips)) << row.count;
        EXPECT_EQ(TimelineToolbar::zoomCountText(row.count), QString::fromUtf8(row.zooms)) << row.count;
    }

    EXPECT_NEAR(TimelineModel::frameStep(1.0, 1, 30), 1.0333, 1e-4);
    EXPECT_NEAR(TimelineModel::frameStep(1.0, -1, 30), 0.9667, 1e-4);
    // Without a frame rate a step is a second.
    EXPECT_DOUBLE_EQ(TimelineModel::frameStep(1.0, 1, 0), 2.0);
}

// Typing in a text field of the window while the keys are off: the text field gets "s" and the space, nothing
// splits or plays. With the keys on, S splits and Space plays; Backspace with nothing selected does nothing.
TEST_F(TimelineToolbarTest, KeysActOnlyWhileShortcutsAreActive)
{
    open({ clip(0, 12) });
    world->preview->seek(4);
    world->model->setSelection(TimelineSelection::none());

    std::vector<AudioCommand> commands;
    world->model->onAudio = [&](AudioCommand command) { commands.push_back(command); };

    world->model->setShortcutsActive(false);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("s s"));
    EXPECT_EQ(field->text(), QStringLiteral("s s"));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_S);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(clipCount(), 1);
    EXPECT_FALSE(world->preview->isPlaying());
    EXPECT_TRUE(commands.empty());

    world->model->setShortcutsActive(true);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(world->undo().count(), 0);
    QTest::keyClick(view, Qt::Key_S);
    EXPECT_EQ(clipCount(), 2);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(world->preview->isPlaying());
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(world->preview->isPlaying());
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(commands, std::vector<AudioCommand>({ AudioCommand::recordNarration, AudioCommand::importFile }));
    // A click still works while the keys are off.
    world->model->setShortcutsActive(false);
    QTest::mouseClick(toolbar()->splitButton(), Qt::LeftButton);
    EXPECT_EQ(clipCount(), 2); // the playhead lies on the new boundary: no split there
    world->preview->seek(8);
    QTest::mouseClick(toolbar()->splitButton(), Qt::LeftButton);
    EXPECT_EQ(clipCount(), 3);
}

TEST_F(TimelineToolbarTest, DeleteNamesTheRecordingAndHoveringDoomsIt)
{
    open({ clip(0, 12) });
    world->document->changeEdits(
        QStringLiteral("Add Text"), [](EditState& e) { e.annotations = { annotation(1, 3) }; });
    ShortcutButton* remove = toolbar()->deleteButton();
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->title(), QStringLiteral("Delete"));

    world->model->selectClip(world->edits().cuts.segments[0].id);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(remove->title(), QStringLiteral("Delete recording"));
    EXPECT_TRUE(remove->toolTip().contains(QStringLiteral("Delete the recording")));
    EXPECT_TRUE(remove->toolTip().endsWith(QStringLiteral("(Backspace)")));

    // The pointer comes onto Delete: the clip and the annotation on it turn red.
    QTest::mouseMove(remove, remove->rect().center());
    QTRY_VERIFY(world->model->deleteHovered());
    const QImage lanes = view->lanes()->grab().toImage();
    const LaneBands bands = view->lanes()->bands();
    const QColor clipPixel = lanes.pixelColor(300, int(bands.clips + 30));
    const QColor notePixel
        = lanes.pixelColor(int(2 * view->lanes()->scale().pixelsPerSecond), int(bands.annotations + 20));
    EXPECT_GT(clipPixel.red(), clipPixel.blue() + 40) << clipPixel.name().toStdString();
    EXPECT_GT(notePixel.red(), notePixel.blue() + 40) << notePixel.name().toStdString();
    QTest::mouseMove(field, field->rect().center());
    QTRY_VERIFY(!world->model->deleteHovered());
    const QColor calm = view->lanes()->grab().toImage().pixelColor(300, int(bands.clips + 30));
    EXPECT_GT(calm.blue(), calm.red()) << calm.name().toStdString();
}

TEST_F(TimelineToolbarTest, FitCountsAndTheTransport)
{
    open({ clip(0, 6), clip(6, 12) });
    EXPECT_FALSE(toolbar()->fitButton()->isVisibleTo(view));
    view->lanes()->viewport().setZoom(2);
    EXPECT_TRUE(toolbar()->fitButton()->isVisibleTo(view));
    QTest::mouseClick(toolbar()->fitButton(), Qt::LeftButton);
    EXPECT_EQ(view->lanes()->viewport().zoom(), 1);
    EXPECT_FALSE(toolbar()->fitButton()->isVisibleTo(view));

    world->preview->seek(5);
    EXPECT_EQ(toolbar()->timeLabel()->text(), QStringLiteral("00:05 / 00:12"));
    EXPECT_EQ(toolbar()->clipCount()->text(), QStringLiteral("2 clips"));
    EXPECT_TRUE(toolbar()->clipCount()->isVisibleTo(view));
    EXPECT_FALSE(toolbar()->zoomCount()->isVisibleTo(view));
    world->model->setZoomSegments({ ZoomSegment(), ZoomSegment(), ZoomSegment() });
    EXPECT_EQ(toolbar()->zoomCount()->text(), QStringLiteral("3 zooms"));
    EXPECT_TRUE(toolbar()->zoomCount()->isVisibleTo(view));
    world->model->setZoomSegments({ ZoomSegment() });
    EXPECT_EQ(toolbar()->zoomCount()->text(), QStringLiteral("1 zoom"));
    world->document->changeEdits(QStringLiteral("Delete Clip"), [](EditState& e) { e.cuts.segments.pop_back(); });
    EXPECT_FALSE(toolbar()->clipCount()->isVisibleTo(view));

    // Frame steps at the capture's 30 frames a second; a step back at 0 stays at 0.
    ASSERT_EQ(world->document->project().metadata.frameRate, 30);
    world->preview->seek(0);
    QTest::mouseClick(toolbar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(world->preview->currentTime(), 0);
    world->preview->seek(1);
    QTest::mouseClick(toolbar()->forwardButton(), Qt::LeftButton);
    EXPECT_NEAR(world->preview->currentTime(), 1.0333, 1e-4);

    EXPECT_EQ(toolbar()->playButton()->toolTip(), QStringLiteral("Play (Space)"));
    QTest::mouseClick(toolbar()->playButton(), Qt::LeftButton);
    EXPECT_EQ(toolbar()->playButton()->toolTip(), QStringLiteral("Pause (Space)"));
    world->preview->togglePlayback();
    keep(window->grab().toImage(), QStringLiteral("timeline-toolbar.png"));
}

// Split and Delete keep their titles down to 600 points of lanes and show symbol and key only below.
TEST_F(TimelineToolbarTest, NarrowLanesMakeSplitAndDeleteCompact)
{
    const int around = 2 * TimelineView::kHorizontalInset + 16 + TimelineView::kGutterSpacing;
    open({ clip(0, 12) }, 600 + around);
    ASSERT_EQ(view->lanes()->width(), 600);
    EXPECT_FALSE(toolbar()->splitButton()->isCompact());
    EXPECT_FALSE(toolbar()->deleteButton()->isCompact());
    EXPECT_EQ(toolbar()->speedButton()->text(), QStringLiteral("Speed 1×"));
    EXPECT_EQ(toolbar()->deleteButton()->shownKey(), QStringLiteral("Backspace"));
    const int wide = toolbar()->splitButton()->sizeHint().width();

    window->resize(599 + around, window->height());
    QTRY_COMPARE(view->lanes()->width(), 599);
    EXPECT_TRUE(toolbar()->splitButton()->isCompact());
    EXPECT_TRUE(toolbar()->deleteButton()->isCompact());
    EXPECT_EQ(toolbar()->speedButton()->text(), QStringLiteral("1×"));
    EXPECT_LT(toolbar()->splitButton()->sizeHint().width(), wide - 20);
    QTRY_COMPARE(toolbar()->splitButton()->width(), toolbar()->splitButton()->sizeHint().width());
    // Compact, Delete reads as the trash and the key's symbol, as Split reads as the scissors and "S": the key's
    // name alone ("Backspace") read as the button's title.
    EXPECT_EQ(toolbar()->splitButton()->shownKey(), QStringLiteral("S"));
    EXPECT_EQ(toolbar()->deleteButton()->shownKey(), QStringLiteral("\u232B"));
    keep(window->grab().toImage(), QStringLiteral("timeline-toolbar-compact.png"));
}

// Lanes of 600 points or more can still be too narrow for the whole row (Fit and both counts showing, in an editor
// narrowed by the library): the row then goes compact instead of cutting off its controls, and back to full once
// there is room again.
TEST_F(TimelineToolbarTest, ARowWiderThanTheToolbarGoesCompact)
{
    open({ clip(0, 4), clip(4, 8), clip(8, 12) }, 1400);
    world->model->setZoomSegments({ ZoomSegment(), ZoomSegment(), ZoomSegment() });
    view->lanes()->viewport().setZoom(2);
    ASSERT_FALSE(toolbar()->splitButton()->isCompact());
    const int full = toolbar()->layout()->minimumSize().width();
    ASSERT_LE(full, toolbar()->width());
    const int around = window->width() - toolbar()->width();

    window->resize(full - 40 + around, window->height());
    ASSERT_TRUE(waitTurningEvents([&] { return toolbar()->width() == full - 40; })) << toolbar()->width();
    ASSERT_GE(view->lanes()->width(), 600) << "the lanes alone would keep the row full";
    ASSERT_TRUE(waitTurningEvents([&] {
        return toolbar()->splitButton()->isCompact()
            && toolbar()->timeLabel()->width() == toolbar()->timeLabel()->sizeHint().width();
    }));
    EXPECT_TRUE(toolbar()->deleteButton()->isCompact());
    EXPECT_EQ(toolbar()->speedButton()->text(), QStringLiteral("1×"));
    // Every control shows whole, inside the toolbar.
    for (QWidget* control : std::initializer_list<QWidget*> { toolbar()->playButton(), toolbar()->timeLabel(),
             toolbar()->splitButton(), toolbar()->speedButton(), toolbar()->audioButton(), toolbar()->deleteButton(),
             toolbar()->fitButton(), toolbar()->clipCount(), toolbar()->zoomCount() }) {
        SCOPED_TRACE(control->accessibleName().isEmpty() ? control->objectName().toStdString()
                                                         : control->accessibleName().toStdString());
        const QRect place(control->mapTo(toolbar(), QPoint()), control->size());
        EXPECT_TRUE(toolbar()->rect().contains(place)) << place.x() << "+" << place.width();
        EXPECT_GE(control->width(), control->minimumSizeHint().width());
    }
    keep(window->grab().toImage(), QStringLiteral("timeline-toolbar-narrowed.png"));

    window->resize(1400, window->height());
    ASSERT_TRUE(waitTurningEvents([&] { return !toolbar()->splitButton()->isCompact(); }));
    EXPECT_EQ(toolbar()->speedButton()->text(), QStringLiteral("Speed 1×"));
}

// The buttons keep the dark row's look in every state, whatever the desktop's palette: under the pointer,
// pressed, and once their menu was used, none turns into a light box behind its white symbol and title.
TEST_F(TimelineToolbarTest, ButtonsStayDarkUnderThePointerAndAfterTheirMenus)
{
    open({ clip(0, 6), clip(6, 12) });
    // The shade just inside a button's left end, where only its backdrop shows.
    const auto backdrop = [&](QWidget* button) {
        const QImage image = window->grab(QRect(button->mapTo(window.get(), QPoint()), button->size())).toImage();
        return qGray(image.pixel(2, image.height() / 2));
    };
    const QPoint away = window->rect().bottomRight() - QPoint(10, 10);
    for (QToolButton* button : { toolbar()->playButton(), toolbar()->backButton(), toolbar()->audioButton() }) {
        SCOPED_TRACE(button->accessibleName().toStdString());
        QTest::mouseMove(button, button->rect().center());
        ASSERT_TRUE(waitTurningEvents([&] { return button->underMouse(); }));
        EXPECT_LT(backdrop(button), 90) << "under the pointer";
        QTest::mouseMove(window.get(), away);
    }
    keep(window->grab().toImage(), QStringLiteral("timeline-toolbar-hover.png"));

    // The Audio menu opened from its button and closed again, the pointer gone elsewhere.
    QToolButton* audio = toolbar()->audioButton();
    QTimer::singleShot(300, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    QTest::mouseMove(audio, audio->rect().center());
    QTest::mouseClick(audio, Qt::LeftButton);
    QTest::mouseMove(window.get(), away);
    EXPECT_LT(backdrop(audio), 90) << "after its menu";
    keep(window->grab().toImage(), QStringLiteral("timeline-toolbar-after-menu.png"));
}
