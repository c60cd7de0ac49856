/*
 * Covers the logo and watermark from the imported file to the controls that style them. A chosen
 * picture is copied into the Branding folder under a fresh name, and the path of the copy goes
 * into the branding settings of the document. The two popovers work on the same document and
 * support folder, so a logo chosen in one also appears in the other. Tests drive the panels by
 * clicks, with file panel answers queued beforehand, and read the outcome from the settings, the
 * folder on disk or grabbed pixels.
 */
#include "LookPanels/AnchorGrid.h"
#include "LookPanels/BrandAssets.h"
#include "LookPanels/BrandingPopover.h"
#include "LookPanels/LogoPanel.h"
#include "LookPanels/LogoWell.h"
#include "LookPanels/SegmentedPicker.h"
#include "LookPanels/WatermarkPanel.h"
#include "Controls/ApplicationLook.h"
#include "Controls/LabeledSlider.h"
#include "Controls/ToggleSwitch.h"
#include "Support/Error.h"

#include "LookPanelsTestKit.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/SwitchPicture.h"
#include "TestSupport/WholeWords.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace tavrin {
namespace {

using test::AnsweringPrompter;
using test::DocumentWorld;

// Writes PNG data whatever the suffix says, because the format is given explicitly; a name without
// a suffix such as "mark" could not be saved otherwise. It returns the path so that it can
// initialise a member or a variable, and since it returns a value it has to use EXPECT, as ASSERT
// works in void functions alone.
QString writeLogo(const QString& path, QColor colour = Qt::red)
{
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(colour);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
}

// Gives the names of the plain files in the Branding folder, sorted. A folder that does not exist
// yet gives an empty list, so this can be called before the first import.
QStringList brandingFiles(const QString& support)
{
    return QDir(BrandAssets::folder(support)).entryList(QDir::Files, QDir::Name);
}

TEST(BrandAssets, ImportNamesTheCopy)
{
    QTemporaryDir folder;
    const QString support = folder.filePath(QStringLiteral("support"));
    // The name has to be "logo-", a UUID in upper case without braces, and then the dot of the
    // extension. Lower case digits would fail the match.
    const QRegularExpression uuid(
        QStringLiteral("^logo-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\."));
    struct Case {
        const char* source;
        const char* extension;
    };
    // The copy takes the last suffix in lower case, so "a.tar.gz" gives ".gz" and "photo.JpEg"
    // gives ".jpeg". A source without a suffix gets ".png".
    const Case cases[]
        = { { "Mark.PNG", ".png" }, { "mark", ".png" }, { "photo.JpEg", ".jpeg" }, { "a.tar.gz", ".gz" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QString source = writeLogo(folder.filePath(QString::fromLatin1(c.source)));
        const QString copy = BrandAssets::importLogo(source, support);
        EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(BrandAssets::folder(support)).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(copy).fileName().contains(uuid)) << copy.toStdString();
        EXPECT_TRUE(copy.endsWith(QLatin1String(c.extension))) << copy.toStdString();
        // Comparing raw bytes shows that the picture is copied as it is and not decoded and saved
        // again, which could lose quality or animation.
        QFile a(source), b(copy);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
        EXPECT_TRUE(QFileInfo::exists(source)) << "copied, never moved";
    }
    // The same file twice gives two copies.
    const QString source = folder.filePath(QStringLiteral("Mark.PNG"));
    const QString first = BrandAssets::importLogo(source, support);
    const QString second = BrandAssets::importLogo(source, support);
    EXPECT_NE(first, second);
    // Four copies from the table and two from the repeated import make six, so no import replaced
    // an earlier copy.
    EXPECT_EQ(brandingFiles(support).size(), 6);
}

TEST(BrandAssets, FailedCopyThrowsAndLeavesNothing)
{
    QTemporaryDir folder;
    const QString source = writeLogo(folder.filePath(QStringLiteral("mark.png")));
    const QString support = folder.filePath(QStringLiteral("support"));
    ASSERT_TRUE(QDir().mkpath(support));
    // A plain file now occupies the path where the Branding folder belongs, so the folder cannot
    // be created. The support folder is made first because opening this file needs its parent.
    QFile plain(BrandAssets::folder(support));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(BrandAssets::importLogo(source, support), FileError);
    // These two use another support folder that nothing blocks, so the error has to come from the
    // source: first a file that does not exist, then a directory.
    EXPECT_THROW(
        BrandAssets::importLogo(folder.filePath(QStringLiteral("missing.png")), folder.filePath("other")), FileError);
    EXPECT_THROW(BrandAssets::importLogo(folder.path(), folder.filePath("other")), FileError) << "a folder";
}

// The popover over a real document, with a prompter that answers the file panel.
struct BrandWorld : DocumentWorld {
    AnsweringPrompter prompter;
    // Members are initialised in the order they are declared, and both popovers take support in
    // their initialisers, so it has to stay above them. The document comes from the base class and
    // is ready before either.
    QString support = path(QStringLiteral("support"));
    QString picked = writeLogo(path(QStringLiteral("Picked Logo.PNG")));
    BrandingPopover logo { ToolStripModel::BrandPanel::logo, document.get(), support };
    BrandingPopover watermark { ToolStripModel::BrandPanel::watermark, document.get(), support };

    const BrandingSettings& branding() const { return render().branding; }
};

TEST(BrandingPanels, FirstLogoSwitchesOnOnlyThePanelsItem)
{
    BrandWorld world;
    auto* panel = world.watermark.panel();
    // Without a logo there is nothing to switch on: the switch is disabled, the button for
    // choosing is offered and the styling controls are hidden.
    EXPECT_FALSE(panel->toggle()->isEnabled());
    EXPECT_TRUE(panel->chooseButton()->isVisibleTo(panel));
    EXPECT_FALSE(panel->controls()->isVisibleTo(panel));

    world.prompter.answers.push_back(std::nullopt);
    panel->chooseButton()->click();
    EXPECT_EQ(world.branding(), BrandingSettings {}) << "cancelled";

    world.prompter.answers.push_back(QStringList { world.picked });
    panel->chooseButton()->click();
    ASSERT_TRUE(world.branding().logoPath);
    EXPECT_EQ(QFileInfo(*world.branding().logoPath).absolutePath(),
        QFileInfo(BrandAssets::folder(world.support)).absoluteFilePath());
    // The first logo was chosen from the watermark popover, so the watermark goes on and the logo
    // item stays off, although both use the same picture.
    EXPECT_TRUE(world.branding().watermark.enabled);
    EXPECT_FALSE(world.branding().logo.enabled);
    EXPECT_TRUE(world.watermark.isVisible()) << "shown again after the file panel";
    EXPECT_TRUE(panel->toggle()->isEnabled() && panel->toggle()->isChecked());
    EXPECT_TRUE(panel->well()->showsImage());
    EXPECT_TRUE(panel->replaceButton()->isVisibleTo(panel));
    EXPECT_FALSE(world.logo.panel()->toggle()->isChecked());
    // Choosing a logo writes to the document without adding an undo step.
    EXPECT_EQ(world.document->undoStack()->count(), 0);

    // A replacement keeps both switches.
    const std::optional<QString> first = world.branding().logoPath;
    world.prompter.answers.push_back(QStringList { world.picked });
    // The replacement goes through the other popover on purpose: it has the same logo, and
    // replacing there must not switch its own item on.
    world.logo.panel()->replaceButton()->click();
    EXPECT_NE(world.branding().logoPath, first);
    EXPECT_TRUE(world.branding().watermark.enabled);
    EXPECT_FALSE(world.branding().logo.enabled);
    EXPECT_TRUE(QFileInfo::exists(*first)) << "earlier copies stay";

    // A copy that fails changes nothing.
    const BrandingSettings before = world.branding();
    // The folder goes away with its copies and a plain file takes its path, so the next import
    // fails while the settings still hold the earlier path. They must come out unchanged.
    QDir(BrandAssets::folder(world.support)).removeRecursively();
    QFile plain(BrandAssets::folder(world.support));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    world.prompter.answers.push_back(QStringList { world.picked });
    world.logo.panel()->replaceButton()->click();
    EXPECT_EQ(world.branding(), before);
}

// A logo cut short (a still or an animation; inside its first frame, later, or only its last byte) chosen with
// "Choose Logo…" is refused with an alert that names it and says why: nothing is copied into the Branding folder
// and the branding stays off. The whole file is copied and switches the logo on.
TEST(BrandingPanels, ChooseLogoRefusesAPictureCutShort)
{
    BrandWorld world;
    const QString folder = world.path(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::vector<test::CutPicture> pictures = test::writeCutPictures(folder);
    BrandingPanel* panel = world.logo.panel();
    world.logo.show();
    for (const test::CutPicture& picture : pictures) {
        const QString name = QFileInfo(picture.cut).fileName();
        SCOPED_TRACE(name.toStdString());
        world.prompter.alerts.clear();
        // One answer is queued for one click. The alert list was cleared just before, so a single
        // alert means that this picture was refused once.
        world.prompter.answers.push_back(QStringList { picture.cut });
        QTest::mouseClick(panel->chooseButton(), Qt::LeftButton);
        ASSERT_EQ(world.prompter.alerts.size(), 1u);
        EXPECT_EQ(world.prompter.alerts[0].title, QStringLiteral("Cannot Use This Logo"));
        EXPECT_EQ(world.prompter.alerts[0].text,
            QStringLiteral("\u201c%1\u201d cannot be read: it is damaged or cut short.").arg(name));
        EXPECT_EQ(world.branding(), BrandingSettings {});
        // An empty folder shows that the picture is checked before it is copied; a refusal after
        // the copy would leave a file behind.
        EXPECT_TRUE(brandingFiles(world.support).isEmpty());
        EXPECT_TRUE(panel->chooseButton()->isVisibleTo(panel)) << "the logo stays unset";
    }
    const test::ShownAlert shown = test::ShownAlert::show(world.prompter.alerts.back(), QStringLiteral("logo-cut.png"));
    EXPECT_FALSE(shown.grab.isNull());

    const QStringList wholes = test::wholePictures(pictures);
    for (const QString& whole : wholes) {
        SCOPED_TRACE(whole.toStdString());
        world.prompter.alerts.clear();
        world.prompter.answers.push_back(QStringList { whole });
        // The popover is shown again before the next real mouse click, as choosing a file takes it
        // off the screen for the file panel.
        world.logo.show();
        // The first whole picture is chosen with the unset logo's button. After that a logo exists
        // and the panel offers the replace button in its place.
        QPushButton* choose
            = panel->chooseButton()->isVisibleTo(panel) ? panel->chooseButton() : panel->replaceButton();
        QTest::mouseClick(choose, Qt::LeftButton);
        EXPECT_TRUE(world.prompter.alerts.empty());
        ASSERT_TRUE(world.branding().logoPath);
        EXPECT_TRUE(world.branding().logo.enabled);
    }
    // One copy for each whole picture: the refused ones added nothing, and replacing a logo
    // deletes no earlier copy.
    EXPECT_EQ(brandingFiles(world.support).size(), wholes.size());
}

TEST(BrandingPanels, RemoveMakesThreeWritesAndKeepsTheFile)
{
    BrandWorld world;
    world.prompter.answers.push_back(QStringList { world.picked });
    world.logo.panel()->chooseButton()->click();
    RenderSettings render = world.render();
    // Choosing the logo switched on the logo item alone. The watermark is switched on here as
    // well, so that removal has both switches to turn off.
    render.branding.watermark.enabled = true;
    world.document->setRender(render);
    // The path is copied out now, since removal resets the optional that holds it.
    const QString copy = *world.branding().logoPath;

    QSignalSpy writes(world.logo.panel(), &BrandingPanel::brandingChanged);
    world.logo.panel()->removeButton()->click();
    // Each signal carries the complete settings, built on the write before it: first the path is
    // cleared with both switches still on, then the logo goes off, then the watermark. A listener
    // therefore sees states in which an item is enabled without a logo.
    ASSERT_EQ(writes.count(), 3);
    EXPECT_FALSE(writes[0][0].value<BrandingSettings>().logoPath);
    EXPECT_TRUE(writes[0][0].value<BrandingSettings>().logo.enabled);
    EXPECT_FALSE(writes[1][0].value<BrandingSettings>().logo.enabled);
    EXPECT_TRUE(writes[1][0].value<BrandingSettings>().watermark.enabled);
    EXPECT_FALSE(writes[2][0].value<BrandingSettings>().watermark.enabled);
    // Starting from the settings before removal shows that the remaining values, such as size and
    // pattern, survive it.
    BrandingSettings expected = render.branding;
    expected.logoPath.reset();
    expected.logo.enabled = false;
    expected.watermark.enabled = false;
    EXPECT_EQ(world.branding(), expected);
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_FALSE(world.watermark.panel()->toggle()->isEnabled());
}

// The title rows of the logo and watermark popovers, in the application's look, end in the small switch the
// libraries use, its label hidden. Without a logo the switch is there to see, its knob standing out from the
// popover, but disabled: a click leaves it off. Once a logo is chosen for the watermark, the logo's switch is off and
// a click turns the logo on.
TEST(BrandingPanels, TheTitleRowEndsInASwitch)
{
    // The palette belongs to the whole application, so it is put back at the end to keep the look
    // from reaching later tests.
    const QPalette saved = QApplication::palette();
    applyApplicationLook();
    {
        // The inner scope destroys the popovers while the application's look is still in place,
        // before the palette is restored.
        BrandWorld world;
        for (BrandingPopover* popover : { &world.logo, &world.watermark }) {
            SCOPED_TRACE(popover->panel()->accessibleName().toStdString());
            popover->showBeside(nullptr);
            auto* toggle = popover->panel()->toggle();
            EXPECT_FALSE(toggle->isEnabled());
            const test::SwitchPicture idle = test::SwitchPicture::of(*toggle);
            const QImage grab = popover->grab().toImage();
            // A point six pixels left of the switch at half its height, converted to popover
            // coordinates, gives the background that the knob is compared with.
            const QPoint besideIt = toggle->mapTo(popover, QPoint(-6, toggle->height() / 2));
            // Both colours are reduced to grey levels from 0 to 255, and a difference of at least
            // 60 is asked for, so the knob stays visible even when disabled.
            EXPECT_GE(std::abs(qGray(idle.leading.rgb()) - qGray(grab.pixel(besideIt))), 60)
                << "the knob of the disabled switch against the popover";
            EXPECT_GT(idle.image.width(), idle.image.height()) << "a switch lies on its side";
            QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
            EXPECT_FALSE(world.branding().logo.enabled || world.branding().watermark.enabled);
            test::expectEveryWrappedLineWhole(*popover,
                QStringLiteral("branding-%1-popover.png").arg(popover->panel()->accessibleName().toLower()));
        }
        // Choosing through the watermark leaves the logo item off but its switch enabled, which is
        // the state the click below starts from.
        world.prompter.answers.push_back(QStringList { world.picked });
        world.watermark.panel()->chooseButton()->click();
        ASSERT_TRUE(world.branding().logoPath);
        world.logo.showBeside(nullptr);
        auto* toggle = world.logo.panel()->toggle();
        EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Logo"));
        test::expectASwitchThatAClickTurnsOn(
            *toggle, [&] { return world.branding().logo.enabled; }, QStringLiteral("logo-title-switch"));
    }
    QApplication::setPalette(saved);
}

TEST(BrandingPanels, ControlsWriteAndCentreHidesSpacing)
{
    BrandWorld world;
    RenderSettings render = world.render();
    // The path is written straight into the settings without an import, and both items stay off.
    // The controls are then visible because a logo exists, and disabled because the switch is off.
    render.branding.logoPath = world.picked;
    render.branding.watermark.spacing = 2.5;
    world.document->setRender(render);
    auto* panel = static_cast<WatermarkPanel*>(world.watermark.panel());
    EXPECT_TRUE(panel->controls()->isVisibleTo(panel));
    EXPECT_FALSE(panel->controls()->isEnabled()) << "the switch is off";

    panel->toggle()->click();
    EXPECT_TRUE(world.branding().watermark.enabled);
    EXPECT_TRUE(panel->controls()->isEnabled());

    panel->pattern()->segment(2)->click();
    // Centre places a single mark, so spacing has no use and its slider is hidden. The stored 2.5
    // is kept, and it is back in the slider once segment 0 is chosen.
    EXPECT_EQ(world.branding().watermark.pattern, WatermarkPattern::centre);
    EXPECT_FALSE(panel->spacing()->isVisibleTo(panel));
    EXPECT_DOUBLE_EQ(world.branding().watermark.spacing, 2.5);
    panel->pattern()->segment(0)->click();
    EXPECT_TRUE(panel->spacing()->isVisibleTo(panel));
    EXPECT_DOUBLE_EQ(panel->spacing()->value(), 2.5);

    // The slider counts whole steps from 0 to kSteps, mapped onto the range of the setting. The
    // last step gives the highest opacity, 0.5, and step 0 further down gives the smallest logo
    // size, 0.03.
    panel->opacity()->slider()->setValue(LabeledSlider::kSteps);
    EXPECT_DOUBLE_EQ(world.branding().watermark.opacity, 0.5);
    auto* logo = static_cast<LogoPanel*>(world.logo.panel());
    logo->toggle()->click();
    logo->size()->slider()->setValue(0);
    EXPECT_DOUBLE_EQ(world.branding().logo.size, 0.03);
    EXPECT_TRUE(world.branding().logo.enabled);
    // The position is the grid of nine cells, the chosen one shown.
    ASSERT_EQ(logo->position()->cells().size(), 9u);
    // Cells run row by row, three to a row, so index 6 is 2 * 3 + 0: the third row, first column.
    logo->position()->cells().at(6)->click();
    EXPECT_EQ(world.branding().logo.anchor, TextAnchor::bottomLeading);
    EXPECT_EQ(logo->position()->anchor(), TextAnchor::bottomLeading);
}

TEST(BrandingPanels, DeletedLogoShowsThePlaceholderWithLiveControls)
{
    BrandWorld world;
    RenderSettings render = world.render();
    // Nothing is written at this path, so the settings name a logo that cannot be loaded. The
    // panel goes by the path being set, not by the file, and so the user can still replace or
    // remove it.
    render.branding.logoPath = world.path(QStringLiteral("gone.png"));
    render.branding.logo.enabled = true;
    world.document->setRender(render);
    LogoPanel* panel = static_cast<LogoPanel*>(world.logo.panel());
    EXPECT_FALSE(panel->well()->showsImage());
    EXPECT_TRUE(panel->toggle()->isEnabled());
    EXPECT_TRUE(panel->controls()->isEnabled());
    EXPECT_TRUE(panel->replaceButton()->isVisibleTo(panel));
    EXPECT_TRUE(panel->removeButton()->isVisibleTo(panel));

    // The placeholder is the symbol drawn over the checkerboard: the middle differs from both greys.
    const QImage grab = panel->well()->grab().toImage();
    EXPECT_TRUE(grab.pixelColor(LogoWell::kWidth / 2, LogoWell::kHeight / 2) != QColor(209, 209, 209)
        || grab.pixelColor(LogoWell::kWidth / 2 + 2, LogoWell::kHeight / 2) != QColor(209, 209, 209));
}

TEST(LogoWell, CheckerboardProbes)
{
    // The squares are 7 pixels wide, and 30 by 16 leaves a strip of 2 pixels at the right and
    // bottom edges, so cut squares are covered too. The transparent fill matches neither grey, so
    // a pixel left unpainted fails its probe.
    QImage image(30, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LogoWell::paintCheckerboard(painter, image.rect());
    // The painter has to finish before the pixels of its image are read.
    painter.end();
    // A level becomes 8 bits by multiplying with 255 and rounding: 0.94 gives 239.7, so 240, and
    // 0.82 gives 209.1, so 209.
    const QColor light(240, 240, 240); // white level 0.94 in 8 bits
    const QColor dark(209, 209, 209); // 0.82
    struct Probe {
        QPoint at;
        QColor colour;
    };
    // A square is light when its row plus its column is even, each found by dividing the
    // coordinate by 7. Pixel (13, 6) is row 0, column 1, so dark; one pixel further right, (14, 0)
    // starts column 2 and is light.
    const Probe probes[] = {
        { { 0, 0 }, light }, { { 6, 6 }, light }, { { 7, 0 }, dark }, { { 0, 7 }, dark }, { { 7, 7 }, light },
        { { 13, 6 }, dark }, { { 14, 0 }, light }, { { 22, 15 }, dark }, // row 2, column 3
        { { 29, 15 }, light }, // row 2, column 4, cut off at the edge
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(std::to_string(probe.at.x()) + "," + std::to_string(probe.at.y()));
        EXPECT_EQ(image.pixelColor(probe.at), probe.colour);
    }
}

} // namespace
} // namespace tavrin
