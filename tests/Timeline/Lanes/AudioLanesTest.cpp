#include "TestSupport/TimelineWorld.h"

#include "Audio/WaveformStore.h"
#include "Capture/NarrationRecorder.h"
#include "TestSupport/Tones.h"
#include "Timeline/AudioMenu.h"
#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineToolbar.h"
#include "Timeline/TimelineView.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QtTest/QTest>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The timeline of a recording with system audio and microphone (capture.mov holds no sound, so their waveforms
// stay pending) and a narration take of a real WAV file 2 s into the output, saved so the document starts clean.
class AudioLanesTest : public testing::Test {
protected:
    void open(bool withChannels = true, bool withTake = true)
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        world = std::make_unique<TimelineWorld>();
        RecordingProject project = world->document->project();
        project.metadata.hasSystemAudio = withChannels;
        project.metadata.hasMicrophone = withChannels;
        if (withTake) {
            const QString folder = project.path(RecordingProject::audioFolder);
            QDir().mkpath(folder);
            // Loud, then silent: the bars fall where the tone stops, 4.5 s into the output.
            writeMonoWav(folder + QStringLiteral("/take.wav"), { { 440, 2.5 }, { 0, 0.5 } }, 0.8, 48000);
            AudioTrack take = track(2, 3, QStringLiteral("take.wav"));
            take.label = QStringLiteral("Narration 1");
            project.edits.audio.added = { take };
        }
        world->document->setProject(project);
        world->document->save();
        view = std::make_unique<TimelineView>(world->model.get());
        view->resize(1044, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 20000));
    }

    TimelineModel& model() const { return *world->model; }
    TimelineLanes& lanes() const { return *view->lanes(); }
    std::vector<AudioRow> rows() const { return model().audioRows(); }
    double rowTop(int row) const { return lanes().bands().audio + 25 + row * 31; }

    // Writes a grab where a person can look at it, when the run names a folder for that.
    static void keep(const QImage& image, const QString& name)
    {
        const QString folder = qEnvironmentVariable("TAVRIN_TEST_ARTEFACTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(QDir(folder).filePath(name));
    }

    QStringList menuTitles() const
    {
        AudioMenu* menu = view->toolbar()->audioMenu();
        menu->rebuild();
        QStringList titles;
        for (const QAction* action : menu->actions())
            titles << (action->isSeparator() && action->text().isEmpty() ? QStringLiteral("—") : action->text());
        return titles;
    }

    QAction* menuItem(const QString& title) const
    {
        for (QAction* action : view->toolbar()->audioMenu()->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    std::unique_ptr<TimelineWorld> world;
    std::unique_ptr<TimelineView> view;
};

} // namespace

// Mute and unmute from the block's symbol are named steps, and the document is clean again after both.
TEST_F(AudioLanesTest, MuteThenUnmuteLeavesTheDocumentClean)
{
    open();
    ASSERT_EQ(rows().size(), 3u);
    ASSERT_FALSE(world->document->isDirty());
    const QPoint symbol(int(rows()[0].start * lanes().scale().pixelsPerSecond) + 1 + 6 + 9, int(rowTop(0)) + 14);
    QTest::mouseClick(&lanes(), Qt::LeftButton, {}, symbol);
    EXPECT_TRUE(rows()[0].isMuted);
    EXPECT_TRUE(world->document->isDirty());
    EXPECT_EQ(world->undo().undoText(), QStringLiteral("Mute Audio"));
    QTest::mouseClick(&lanes(), Qt::LeftButton, {}, symbol);
    EXPECT_FALSE(rows()[0].isMuted);
    EXPECT_EQ(world->undo().undoText(), QStringLiteral("Unmute Audio"));
    EXPECT_FALSE(world->document->isDirty());
    EXPECT_TRUE(model().selection().isNone());
}

TEST_F(AudioLanesTest, DeletingClearsOnlyItsOwnSelection)
{
    open();
    const double pps = lanes().scale().pixelsPerSecond;
    // A click on the take's block (past its symbol) selects it.
    QTest::mouseClick(&lanes(), Qt::LeftButton, {}, QPoint(int(2.5 * pps), int(rowTop(2)) + 14));
    ASSERT_EQ(model().selection(), TimelineSelection::audio(rows()[2].id));

    // Deleting the microphone from its context menu keeps the take selected.
    std::unique_ptr<QMenu> menu = lanes().contextMenuAt(QPointF(300, rowTop(1) + 14));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Mute"));
    menu->actions()[1]->trigger();
    EXPECT_TRUE(world->edits().audio.microphone.isRemoved);
    EXPECT_EQ(model().selection(), TimelineSelection::audio(rows()[1].id));
    EXPECT_EQ(world->undo().undoText(), QStringLiteral("Delete Audio"));

    // Deleting the selected take clears the selection; its file stays.
    menu = lanes().contextMenuAt(QPointF(2.5 * pps, rowTop(1) + 14));
    ASSERT_TRUE(menu);
    menu->actions()[1]->trigger();
    EXPECT_TRUE(world->edits().audio.added.empty());
    EXPECT_TRUE(model().selection().isNone());
    EXPECT_TRUE(QFile::exists(world->document->project().path(RecordingProject::audioFolder) + "/take.wav"));

    // The menu's switch brings the microphone back, unmuted, as one step.
    EXPECT_TRUE(menuTitles().contains(QStringLiteral("Microphone")));
    QAction* microphone = menuItem(QStringLiteral("Microphone"));
    ASSERT_TRUE(microphone);
    EXPECT_FALSE(microphone->isChecked());
    const int steps = world->undo().count();
    microphone->trigger();
    EXPECT_FALSE(world->edits().audio.microphone.isRemoved);
    EXPECT_FALSE(world->edits().audio.microphone.isMuted);
    EXPECT_EQ(world->undo().count(), steps + 1);
    EXPECT_EQ(rows().size(), 2u);
}

// A row removed while the button is held (Backspace, an undo) moves the rows below it up: the release acts on
// the row that was pressed, wherever it now is, and on nothing when that row is gone.
TEST_F(AudioLanesTest, AReleaseActsOnThePressedRowAfterTheRowsChanged)
{
    struct Case {
        const char* name;
        int pressed;
        bool onSymbol;
        int removed;
        bool pressedRowRemains;
    };
    const std::vector<Case> cases {
        { "the pressed block is removed", 2, false, 2, false },
        { "the pressed symbol's row is removed", 1, true, 1, false },
        { "a row above the pressed block is removed", 2, false, 0, true },
        { "a row above the pressed symbol is removed", 2, true, 0, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        open();
        const double pps = lanes().scale().pixelsPerSecond;
        const AudioRow pressed = rows()[size_t(row.pressed)];
        const double x = row.onSymbol ? pressed.start * pps + 1 + 6 + 9 : (pressed.start + 0.5) * pps;
        const QPoint point(int(x), int(rowTop(row.pressed)) + 14);
        QTest::mousePress(&lanes(), Qt::LeftButton, {}, point);
        model().deleteAudio(rows()[size_t(row.removed)]);
        ASSERT_EQ(rows().size(), 2u);
        QTest::mouseRelease(&lanes(), Qt::LeftButton, {}, point);

        for (const AudioRow& left : rows())
            EXPECT_EQ(left.isMuted, row.onSymbol && left.id == pressed.id) << left.label.toStdString();
        const bool selects = row.pressedRowRemains && !row.onSymbol;
        EXPECT_EQ(model().selection(), selects ? TimelineSelection::audio(pressed.id) : TimelineSelection::none());
    }
}

TEST_F(AudioLanesTest, TheMenuFollowsTheRecordingAndTheRows)
{
    open(false, false);
    EXPECT_EQ(menuTitles(), QStringList({ QStringLiteral("Record Narration…"), QStringLiteral("Import Audio…") }));
    EXPECT_EQ(menuItem(QStringLiteral("Record Narration…"))->shortcut().toString(QKeySequence::NativeText),
        QStringLiteral("Ctrl+Alt+R"));
    std::vector<AudioCommand> commands;
    model().onAudio = [&](AudioCommand command) { commands.push_back(command); };
    menuItem(QStringLiteral("Import Audio…"))->trigger();
    model().setShortcutsActive(false);
    EXPECT_TRUE(menuTitles().size() == 2 && menuItem(QStringLiteral("Record Narration…"))->shortcut().isEmpty());
    EXPECT_EQ(commands, std::vector<AudioCommand>({ AudioCommand::importFile }));
    // Without rows the header still shows, 20 points high, and its record capsule asks for a take.
    EXPECT_EQ(lanes().bands().height - lanes().bands().audio, 20);
    const QRectF record = lanes().recordButtonRect();
    ASSERT_FALSE(record.isEmpty());
    QTest::mouseClick(&lanes(), Qt::LeftButton, {}, record.center().toPoint());
    EXPECT_EQ(commands.back(), AudioCommand::recordNarration);
}

TEST_F(AudioLanesTest, FoldingFromTheHeaderAndTheMenuIsOneFlag)
{
    open(true, false);
    const double open = lanes().height();
    EXPECT_EQ(open - lanes().bands().audio, 84);
    EXPECT_TRUE(menuTitles().contains(QStringLiteral("Fold Audio Tracks Away")));
    // A click on the header's free space folds it: a view setting, no undo step, but the document is edited.
    QTest::mouseClick(&lanes(), Qt::LeftButton, {}, QPoint(500, int(lanes().bands().audio) + 10));
    EXPECT_TRUE(world->edits().audio.isCollapsed);
    EXPECT_EQ(lanes().height(), open - 64);
    EXPECT_EQ(world->undo().count(), 0);
    EXPECT_TRUE(world->document->isDirty());
    EXPECT_TRUE(menuTitles().contains(QStringLiteral("Show Audio Tracks")));
    menuItem(QStringLiteral("Show Audio Tracks"))->trigger();
    EXPECT_FALSE(world->edits().audio.isCollapsed);
    EXPECT_EQ(lanes().height(), open);
}

// The grab: green blocks, the muted one grey with a red slashed speaker, the take's bars tall where its tone
// sounds and short where it is silent; a recording take adds a red row and hides the record capsule.
TEST_F(AudioLanesTest, TheGrabShowsRowsWaveformsAndTheLiveTake)
{
    open();
    const double pps = lanes().scale().pixelsPerSecond;
    model().toggleAudioMute(rows()[1]);
    QTRY_VERIFY(!WaveformStore::shared().waveform(rows()[2].file, 0).peaks.empty());

    auto take = NarrationRecorder::posed(1.5, { 0.2f, 0.9f, 0.6f, 0.3f, 0.8f, 0.5f, 0.7f });
    model().setNarration(take.get(), 6);
    EXPECT_EQ(lanes().height() - lanes().bands().audio, 20 + 5 + 4 * 28 + 3 * 3);
    EXPECT_TRUE(lanes().recordButtonRect().isEmpty());
    // The gutter reaches down beside the take's row too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(view->gutter()->height(), lanes().height());
    keep(view->grab().toImage(), QStringLiteral("timeline-live-take.png"));

    const QImage image = lanes().grab().toImage();
    keep(image, QStringLiteral("timeline-audio.png"));
    const QColor system = image.pixelColor(int(8 * pps), int(rowTop(0)) + 2);
    EXPECT_GT(system.green(), system.red() + 30) << system.name().toStdString();
    const QColor muted = image.pixelColor(int(8 * pps), int(rowTop(1)) + 2);
    EXPECT_LT(std::abs(muted.green() - muted.red()), 12) << muted.name().toStdString();
    const QColor live = image.pixelColor(int(6.5 * pps), int(rowTop(3)) + 2);
    EXPECT_GT(live.red(), live.green() + 30) << live.name().toStdString();

    // The take's waveform: a column through the loud second reaches higher than one through the silent one.
    const auto barTop = [&](double time) {
        const int x = int(time * pps);
        for (int y = int(rowTop(2)) + 4; y < int(rowTop(2)) + 14; ++y) {
            for (int dx = 0; dx < 3; ++dx) {
                if (qGray(image.pixel(x + dx, y)) > 150)
                    return y;
            }
        }
        return int(rowTop(2)) + 14;
    };
    EXPECT_LT(barTop(3.8), barTop(4.75) - 4);
    model().setNarration(nullptr, 0);
    EXPECT_EQ(lanes().height() - lanes().bands().audio, 20 + 5 + 3 * 28 + 2 * 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(view->gutter()->height(), lanes().height());
}
