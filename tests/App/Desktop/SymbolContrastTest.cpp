// The theme's symbols against what stands behind them, in the windows that follow the application's look: the
// symbolic icons come in one dark grey, which all but vanishes on the dark look unless a view tints it. The
// check boxes likewise: the style's own box is barely lighter than a dark window.
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Editor/EmptyProjectView.h"
#include "ExportDialog/ExportController.h"
#include "ExportDialog/ExportSheet.h"
#include "LookPanels/SegmentedPicker.h"
#include "LookPanels/SubtitlesSection.h"
#include "LookPanels/WatermarkPanel.h"
#include "Project/EditState.h"
#include "ScreenshotWindow/ScreenshotClearPopover.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Settings/QuickExportSettingsView.h"
#include "Settings/ShortcutRecorder.h"
#include "Settings/ShortcutRow.h"
#include "Settings/ShortcutSettingsView.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"
#include "Subtitles/SubtitleGenerator.h"
#include "TestSupport/Artefacts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// What the views of one test share: a settings file, the hot keys, a caption generator and an export controller.
struct World {
    QTemporaryDir folder;
    Preferences preferences { folder.filePath(QStringLiteral("Tavrin.conf")) };
    SubtitleGenerator generator { preferences };
    ExportController exports;
    std::unique_ptr<ScreenshotLibrary> screenshots;
};

// A view as a person sees it, and the button or label in it that shows the symbol.
struct Shown {
    std::unique_ptr<QWidget> view;
    QWidget* symbol = nullptr;
};

struct SymbolCase {
    const char* name;
    std::function<Shown(World&)> show;
};

// The Shortcuts pane with the capture bar's shortcut changed, so its row shows both the clear and the reset button.
Shown shortcutsPane(World& world, const std::function<QWidget*(ShortcutRow*)>& symbol)
{
    ShortcutSettings shortcuts;
    shortcuts.setCombo(ShortcutAction::showCaptureBar, KeyCombo { 38, KeyCombo::control | KeyCombo::option, "J" });
    world.preferences.setShortcuts(shortcuts);
    auto* pane = new ShortcutSettingsView(world.preferences, GlobalHotKeys::shared());
    pane->resize(740, 520);
    return { std::unique_ptr<QWidget>(pane), symbol(pane->row(ShortcutAction::showCaptureBar)) };
}

// The watermark panel over a logo with the watermark on and the grid pattern lit.
Shown watermarkPattern(World& world, int segment)
{
    const QString logo = world.folder.filePath(QStringLiteral("logo.png"));
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(200, 60, 60));
    EXPECT_TRUE(picture.save(logo));
    auto* panel = new WatermarkPanel(nullptr);
    BrandingSettings branding;
    branding.logoPath = logo;
    branding.watermark.enabled = true;
    branding.watermark.pattern = WatermarkPattern::grid;
    panel->setBranding(branding);
    return { std::unique_ptr<QWidget>(panel), panel->pattern()->segment(segment) };
}

// The captions section after a transcription that ended in `state`, set once the section shows (showing it
// clears an old failure).
Shown captionsResult(World& world, SubtitleGenerator::State state)
{
    auto section = std::make_unique<SubtitlesSection>(world.generator, world.preferences);
    section->resize(292, 620);
    section->show();
    world.generator.pose(std::move(state));
    QLabel* icon = section->resultIcon();
    return { std::move(section), icon };
}

// The editor's view of an empty project, with its button at `index` (new recording, new screenshot, import).
Shown emptyProject(int index)
{
    auto view = std::make_unique<EmptyProjectView>(nullptr, nullptr, nullptr);
    view->resize(720, 400);
    QWidget* button = view->buttons().at(index);
    return { std::move(view), button };
}

// The export sheet showing the card of a written file.
Shown exportResult(World& world, const QString& name, const std::function<QWidget*(ExportSheet*)>& symbol)
{
    RecordingProject project;
    project.url = world.folder.filePath(QStringLiteral("Take.tavrin"));
    project.metadata.pixelSize = project.metadata.pointSize = QSizeF(640, 400);
    project.metadata.duration = 2;
    project.metadata.frameRate = 30;
    project.edits = EditState::initial(2);
    const QString written = world.folder.filePath(name);
    QFile file(written);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'x')) == 4096);
    file.close();
    auto* sheet = new ExportSheet(project, nullptr, world.exports, world.preferences);
    world.exports.setState(ExportController::State::finished(written));
    EXPECT_EQ(sheet->pages()->currentIndex(), ExportSheet::resultPage);
    return { std::unique_ptr<QWidget>(sheet), symbol(sheet) };
}

const std::vector<SymbolCase>& symbolCases()
{
    static const std::vector<SymbolCase> cases = {
        { "shortcut-clear",
            [](World& w) {
                return shortcutsPane(w, [](ShortcutRow* row) { return row->recorder()->clearButton(); });
            } },
        { "shortcut-reset",
            [](World& w) { return shortcutsPane(w, [](ShortcutRow* row) { return row->resetButton(); }); } },
        { "watermark-pattern-lit", [](World& w) { return watermarkPattern(w, 0); } },
        { "watermark-pattern-unlit", [](World& w) { return watermarkPattern(w, 2); } },
        { "captions-no-speech", [](World& w) { return captionsResult(w, SubtitleGenerator::Finished { 0 }); } },
        { "captions-failed",
            [](World& w) {
                return captionsResult(w, SubtitleGenerator::Failed { QStringLiteral("The language could not load.") });
            } },
        { "empty-project-screenshot", [](World&) { return emptyProject(1); } },
        { "empty-project-import", [](World&) { return emptyProject(2); } },
        { "export-close",
            [](World& w) {
                return exportResult(w, QStringLiteral("Take.mp4"), [](ExportSheet* s) { return s->closeButton(); });
            } },
        { "export-video-file",
            [](World& w) {
                return exportResult(w, QStringLiteral("Take.mp4"), [](ExportSheet* s) { return s->fileIconLabel(); });
            } },
        { "export-gif-file",
            [](World& w) {
                return exportResult(w, QStringLiteral("Take.gif"), [](ExportSheet* s) { return s->fileIconLabel(); });
            } },
    };
    return cases;
}

QImage picture(QWidget* view)
{
    for (int pass = 0; pass < 3; ++pass) // nested layouts post their requests one level at a time
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QPixmap clear(QSize size, double ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Puts a transparent symbol of the same size in place of the shown one, so nothing moves.
void takeAway(QWidget* symbol)
{
    const double ratio = symbol->devicePixelRatioF();
    if (auto* button = qobject_cast<QAbstractButton*>(symbol)) {
        button->setIcon(QIcon(clear(button->icon().actualSize(button->iconSize()), ratio)));
    } else if (auto* label = qobject_cast<QLabel*>(symbol)) {
        const QPixmap shown = label->pixmap();
        label->setPixmap(clear(shown.deviceIndependentSize().toSize(), shown.devicePixelRatio()));
    }
}

// The pixels of what takeAway removes from the view are those that change; its contrast is the largest change of
// grey there, within area (in the view's coordinates), between its pixel and what stands behind it.
int contrastOf(QWidget* view, const QRect& area, const std::function<void()>& takeAway, const QString& pictureName)
{
    const QImage with = picture(view);
    keepGrab(with, pictureName);
    takeAway();
    const QImage without = picture(view);
    if (with.size() != without.size())
        return -1;
    const double ratio = with.devicePixelRatio();
    const QRect pixels = QRect(area.topLeft() * ratio, area.size() * ratio).intersected(with.rect());
    int contrast = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            contrast = std::max(contrast, std::abs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y))));
    return contrast;
}

// A symbol against what is behind it: the symbol swapped for a transparent one.
int symbolContrast(const Shown& shown, const QString& pictureName)
{
    QWidget* view = shown.view.get();
    const QRect area(shown.symbol->mapTo(view, QPoint(0, 0)), shown.symbol->size());
    return contrastOf(view, area, [&] { takeAway(shown.symbol); }, pictureName);
}

// An unticked check box's box against what is behind it: the check box hidden, its room kept.
int checkBoxContrast(const Shown& shown, const QString& pictureName)
{
    auto* box = static_cast<QCheckBox*>(shown.symbol);
    EXPECT_FALSE(box->isChecked());
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QRect area(box->mapTo(shown.view.get(), indicator.topLeft()), indicator.size());
    return contrastOf(shown.view.get(), area,
        [box] {
            QSizePolicy policy = box->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            box->setSizePolicy(policy);
            box->hide();
        },
        pictureName);
}

// Every case's view, built after the look is set (the views read their colours as they are built), shown on the
// X server, its symbol at least 60 grey levels from what is behind it; the look is taken back afterwards.
void expectEveryCaseStandsOut(const std::vector<SymbolCase>& cases, const char* kind, const char* look,
    const std::function<void()>& setLook, const std::function<int(const Shown&, const QString&)>& contrast)
{
    ASSERT_TRUE(kOnTheXServer);
    Icons::install();
    const QPalette saved = QApplication::palette();
    setLook();
    for (const SymbolCase& symbolCase : cases) {
        SCOPED_TRACE(symbolCase.name);
        World world;
        const Shown shown = symbolCase.show(world);
        ASSERT_TRUE(shown.symbol);
        shown.view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.view.get(), 20000));
        ASSERT_TRUE(shown.symbol->isVisible());
        const QString name = QStringLiteral("%1-%2-%3.png")
                                 .arg(QLatin1String(kind), QLatin1String(look), QLatin1String(symbolCase.name));
        EXPECT_GE(contrast(shown, name), 60) << "grey levels between the " << kind << " and what is behind it";
    }
    QApplication::setPalette(saved);
}

void expectEverySymbolStandsOut(const char* look, const std::function<void()>& setLook)
{
    expectEveryCaseStandsOut(symbolCases(), "symbol", look, setLook, symbolContrast);
}

// Unticked check boxes in the views that hold them.
const std::vector<SymbolCase>& checkBoxCases()
{
    static const std::vector<SymbolCase> cases = {
        { "quick-export-smooth-gradients",
            [](World& w) {
                ExportSettings settings = w.preferences.exportSettings();
                settings.format = ExportFormat::gif;
                settings.gifDithering = false;
                w.preferences.setExportSettings(settings);
                auto* pane = new QuickExportSettingsView(w.preferences);
                return Shown { std::unique_ptr<QWidget>(pane), pane->ditheringToggle() };
            } },
        { "screenshot-clear-exports",
            [](World& w) {
                w.screenshots = std::make_unique<ScreenshotLibrary>(w.folder.filePath(QStringLiteral("Screenshots")));
                auto* popover = new ScreenshotClearPopover(*w.screenshots);
                return Shown { std::unique_ptr<QWidget>(popover), popover->exportsRow()->findChild<QCheckBox*>() };
            } },
    };
    return cases;
}

void expectEveryCheckBoxStandsOut(const char* look, const Palette& colours)
{
    expectEveryCaseStandsOut(checkBoxCases(), "check-box", look, [&] { applyLook(colours); }, checkBoxContrast);
}

} // namespace

TEST(SymbolContrast, EveryCheckBoxStandsOutOnBothLooks)
{
    expectEveryCheckBoxStandsOut("dark", Palette::dark_());
    expectEveryCheckBoxStandsOut("light", Palette::light());
}

TEST(SymbolContrast, EverySymbolStandsOutOnTheDarkLook)
{
    expectEverySymbolStandsOut("dark", [] { applyApplicationLook(); });
}

TEST(SymbolContrast, EverySymbolStandsOutOnTheLightLook)
{
    expectEverySymbolStandsOut("light", [] {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(widgetPalette(Palette::light()));
    });
}
