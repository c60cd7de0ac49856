/*
 * Checks the dialog that asks whether a dropped file joins the open project or opens as a new one.
 * The bar widths, card texts and caption wrapping are static functions and are tested directly
 * with numbers. The dialog itself is built from a made-up PendingDrop, shown on a real window and
 * driven with synthetic keys and clicks. Its state is read from choice(), and its final answer
 * from the chosen signal, so selecting and confirming can be told apart.
 */
#include "DropDialogs/DropChoiceDialog.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/HostileNames.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/Printers.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Called for its effect while the program's statics are set up, ahead of the test bodies; the
// tests below do not read the result.
const bool kOnTheXServer = preferTheXServer();

// No file is created at the /tmp path: kind, length and pixel size are filled in by hand, so the
// texts under test depend on the summary alone. The fixed 1920 by 1080 is what the expected detail
// line spells out.
PendingDrop dropOf(ClipImport::Kind kind, double duration, const QString& name)
{
    PendingDrop drop;
    drop.url = QUrl::fromLocalFile(QStringLiteral("/tmp/") + name);
    drop.summary.name = name;
    drop.summary.kind = kind;
    drop.summary.duration = duration;
    drop.summary.pixelSize = QSizeF(1920, 1080);
    return drop;
}

} // namespace

// The first card's bar splits recording and clip by their lengths; a picture adds no length.
TEST(DropChoiceDialog, TheTimelinePictureScalesRecordingAndClip)
{
    // The lengths add up to 65 + 42 = 107 s, so a bar 107 wide has one unit per second and the
    // recording takes 65 of them.
    EXPECT_DOUBLE_EQ(DropChoiceDialog::recordingWidth(107, 65, 42), 65);
    // The same share on a wider bar: 200 * 65 / 107 is about 121.5.
    EXPECT_DOUBLE_EQ(DropChoiceDialog::recordingWidth(200, 65, 42), 200 * 65.0 / 107);
    // With both lengths zero the share would be 0 / 0; the lower limit on the sum turns it into
    // 200 * 0 / 0.01 = 0.
    EXPECT_DOUBLE_EQ(DropChoiceDialog::recordingWidth(200, 0, 0), 0) << "the sum is at least 0.01";
    EXPECT_DOUBLE_EQ(DropChoiceDialog::recordingWidth(200, 30, 0), 200) << "an image: the recording fills the bar";
    // 65 s reads as 1:05, and the clip ends at 65 + 42 = 107 s, which reads as 1:47.
    EXPECT_EQ(DropChoiceDialog::cardText(DropChoice::add, ClipImport::Kind::video, 65, 42).caption,
        QStringLiteral("Recording 1:05 → 1:47"));
}

TEST(DropChoiceDialog, CardTextsByKind)
{
    struct Case {
        DropChoice choice;
        ClipImport::Kind kind;
        const char* symbol;
        const char* title;
        const char* detail;
        const char* caption;
    };
    // The symbol follows the choice and the kind only for the first card; the second card keeps
    // its window symbol and caption, and only its detail changes with the kind.
    const Case cases[] = {
        { DropChoice::add, ClipImport::Kind::image, "photo.badge.plus", "Add to this project",
            "Placed on the video where you dropped it, from the playhead on.",
            "An image on the video, like any other" },
        { DropChoice::openNew, ClipImport::Kind::image, "macwindow.badge.plus", "Open as a new project",
            "Opens it in Screenshots, on a canvas of its own.", "Separate window · this one stays open" },
        { DropChoice::add, ClipImport::Kind::video, "video.badge.plus", "Add to this project",
            "Plays after the current recording, with the same background and frame.", "Recording 0:00 → 0:00" },
        { DropChoice::openNew, ClipImport::Kind::video, "macwindow.badge.plus", "Open as a new project",
            "Starts a fresh edit with the default settings.", "Separate window · this one stays open" },
    };
    for (const Case& c : cases) {
        // The lengths are left to their defaults, which is why the expected caption for an added
        // video runs from 0:00 to 0:00.
        const DropChoiceDialog::CardText text = DropChoiceDialog::cardText(c.choice, c.kind);
        // The expected strings hold characters such as the middle dot and the arrow as UTF-8
        // bytes, so they are decoded as UTF-8 before comparing.
        EXPECT_EQ(text.symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(text.title, QString::fromUtf8(c.title));
        EXPECT_EQ(text.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(text.caption, QString::fromUtf8(c.caption));
    }
}

// The digits only select; Return confirms the selected card; Escape confirms nothing.
TEST(DropChoiceDialog, KeysSelectConfirmAndCancel)
{
    Icons::install();
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is shown and
        // has to become the active window.
        DropChoiceDialog dialog(dropOf(ClipImport::Kind::video, 42, QStringLiteral("Talk.mov")), 65);
        QSignalSpy chosen(&dialog, &DropChoiceDialog::chosen);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 20000));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("question"))->text(),
            QStringLiteral("What should we do with “Talk.mov”?"));
        EXPECT_EQ(
            dialog.findChild<QLabel*>(QStringLiteral("detail"))->text(), QStringLiteral("Video · 0:42 · 1920 × 1080"));
        EXPECT_EQ(dialog.choice(), DropChoice::add);
        EXPECT_EQ(dialog.primaryButton()->text(), QStringLiteral("Add to project ↩"));
        keepGrab(dialog.grab().toImage(), QStringLiteral("drop-choice-video.png"));
        QTest::keyClick(&dialog, Qt::Key_2);
        EXPECT_EQ(dialog.choice(), DropChoice::openNew);
        EXPECT_EQ(dialog.primaryButton()->text(), QStringLiteral("Open as new ↩"));
        EXPECT_TRUE(dialog.isVisible()) << "a digit does not confirm";
        EXPECT_EQ(chosen.count(), 0);
        keepGrab(dialog.grab().toImage(), QStringLiteral("drop-choice-open-new.png"));
        // Goes back to the first card, so that the click that follows has a selection to change.
        QTest::keyClick(&dialog, Qt::Key_1);
        EXPECT_EQ(dialog.choice(), DropChoice::add);
        QTest::mouseClick(dialog.card(DropChoice::openNew), Qt::LeftButton);
        EXPECT_EQ(dialog.choice(), DropChoice::openNew) << "a click on a card selects it";
        QTest::keyClick(&dialog, Qt::Key_Return);
        // Exactly one signal after two digits, a click and Return shows that only Return
        // confirmed. It is an ASSERT because the next line reads the first emission.
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen[0][0].value<DropChoice>(), DropChoice::openNew);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    {
        DropChoiceDialog dialog(dropOf(ClipImport::Kind::image, 3, QStringLiteral("shot.png")), 0);
        QSignalSpy chosen(&dialog, &DropChoiceDialog::chosen);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 20000));
        keepGrab(dialog.grab().toImage(), QStringLiteral("drop-choice-image.png"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Escape must reach the caller as a rejection, not merely as the absence of a choice, so
        // both signals are watched.
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_EQ(chosen.count(), 0);
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        // Where the file cannot be opened on its own, the second card cannot be chosen.
        DropChoiceDialog dialog(dropOf(ClipImport::Kind::image, 3, QStringLiteral("shot.png")), 10, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 20000));
        QTest::keyClick(&dialog, Qt::Key_2);
        // The digit that selected the second card in the first block has no effect here, and the
        // selection stays where it started.
        EXPECT_EQ(dialog.choice(), DropChoice::add);
    }
}

// A dropped file whose name reads as markup is asked about by its name as it stands, in a dialog that fits the screen;
// nothing reads the named pipe a name points a picture at.
TEST(DropChoiceDialog, ANameThatReadsAsMarkupIsAskedAboutAsItStands)
{
    Icons::install();
    QTemporaryDir folder;
    const HostileNames hostile(folder.path());
    int n = 0;
    for (const HostileNames::Name& c : hostile.names()) {
        SCOPED_TRACE(c.label);
        const QString name = c.name + QStringLiteral(".mov");
        DropChoiceDialog dialog(dropOf(ClipImport::Kind::video, 42, name), 65);
        dialog.show();
        // Being exposed is enough here, as no keys are sent; the dialog only has to be laid out
        // and drawn.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 20000));
        // QLabel::text() returns the string it was given even when the label draws it as rich
        // text, so the comparison goes through shownText instead.
        EXPECT_EQ(shownText(dialog.findChild<QLabel*>(QStringLiteral("question"))),
            QStringLiteral("What should we do with \u201c%1\u201d?").arg(name));
        // frameGeometry includes the window manager's border, so the whole window has to fit, not
        // just its contents.
        EXPECT_TRUE(dialog.screen()->geometry().contains(dialog.frameGeometry())) << dialog.height();
        keepGrab(dialog.grab().toImage(), QStringLiteral("drop-choice-markup-name-%1.png").arg(++n));
    }
    // Checked once after the loop, so it covers every name shown above.
    EXPECT_FALSE(hostile.pipeOpened()) << "a picture was read from the named pipe";
}

// Each card's caption shows whole under its picture, on as many lines as the card's width needs, each line within
// it: "Separate window · this one stays open" was cut to "… stays o…".
TEST(DropChoiceDialog, CaptionsShowWhole)
{
    Icons::install();
    const struct {
        const char* name;
        ClipImport::Kind kind;
    } cases[] = { { "video", ClipImport::Kind::video }, { "image", ClipImport::Kind::image } };
    // The widths below are measured with this font, so the limit is meaningful only while the
    // captions are drawn with it too.
    const QFontMetricsF metrics(lookFont(11));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DropChoiceDialog dialog(dropOf(c.kind, 42, QStringLiteral("Clip")), 65);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 20000));
        keepGrab(dialog.grab().toImage(), QStringLiteral("drop-choice-captions-%1.png").arg(QLatin1String(c.name)));
        for (const DropChoice choice : { DropChoice::add, DropChoice::openNew }) {
            const QStringList lines = dialog.shownCaption(choice);
            // Joining the lines with single spaces must give back the full caption, so a break may
            // replace one space but may not lose or add a word.
            EXPECT_EQ(lines.join(QLatin1Char(' ')), DropChoiceDialog::cardText(choice, c.kind, 65, 42).caption);
            // The picture's bar spans the card inside its margins (14 points) and the picture's (10 points).
            const double room = dialog.card(choice)->width() - 2 * 14 - 2 * 10;
            // For a card 200 wide the room is 200 - 28 - 20 = 152.
            for (const QString& line : lines) {
                // U+2026 is the ellipsis that shortened text ends in.
                EXPECT_FALSE(line.contains(QChar(0x2026))) << line.toStdString();
                // Rounded up, so a line of 151.2 counts as 152 and still fits that room, while
                // 152.1 counts as 153 and does not.
                EXPECT_LE(std::ceil(metrics.horizontalAdvance(line)), room) << line.toStdString();
            }
        }
    }
    // A width too narrow for a word gives that word a line of its own.
    EXPECT_EQ(DropChoiceDialog::captionLines(QStringLiteral("Separate window"), 1),
        (QStringList { QStringLiteral("Separate"), QStringLiteral("window") }));
}
