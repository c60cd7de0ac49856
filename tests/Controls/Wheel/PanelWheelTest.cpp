// The mouse wheel over the value controls of Tavrin's panels, turned by xdotool on an X server of this program's own:
// over a slider or pop-up without the focus it scrolls the panel around and changes nothing; a focused one takes it.
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "LookPanels/BrandingPanel.h"
#include "LookPanels/BrandingPopover.h"
#include "LookPanels/Inspector.h"
#include "Platform/Speech/SpeechTranscription.h"
#include "Project/Autosave.h"
#include "Project/ProjectDocument.h"
#include "Project/RecentProjects.h"
#include "ScreenshotWindow/ScreenshotInspector.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Waiting.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

PrivateXServer* const kServer = serverForTheApplication();

// Counts the wheel events that reach a widget (before any other filter of the application's).
class WheelArrivals : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            ++count;
        return false;
    }
};

// What a control shows: a slider's position, a spin box's text, a pop-up's entry.
QString valueOf(QWidget* control)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(control))
        return QString::number(slider->value());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->text();
    return QString::number(static_cast<QComboBox*>(control)->currentIndex());
}

// The wheel button that can move the control's value: up (4) raises a slider and goes back a pop-up's entry.
QString buttonThatChanges(QWidget* control)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(control))
        return slider->value() < slider->maximum() ? QStringLiteral("4") : QStringLiteral("5");
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentIndex() + 1 < box->count() ? QStringLiteral("5") : QStringLiteral("4");
    return QStringLiteral("4");
}

// The shown, enabled sliders (not scroll bars), spin boxes and pop-ups inside holder.
std::vector<QWidget*> valueControls(QWidget* holder)
{
    std::vector<QWidget*> found;
    for (QWidget* widget : holder->findChildren<QWidget*>()) {
        const bool valued = (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget))
            || qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget);
        if (valued && widget->isVisible() && widget->isEnabled())
            found.push_back(widget);
    }
    return found;
}

QString nameOf(QWidget* control)
{
    for (QWidget* outer = control; outer; outer = outer->parentWidget())
        if (auto* labeled = qobject_cast<LabeledSlider*>(outer))
            return QStringLiteral("slider of ") + labeled->findChild<QLabel*>()->text();
    if (auto* box = qobject_cast<QComboBox*>(control))
        return QStringLiteral("pop-up showing ") + box->currentText();
    return QString::fromLatin1(control->metaObject()->className());
}

QString compactJson(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

bool pointAt(QWidget* control)
{
    const QPoint centre = control->mapToGlobal(control->rect().center());
    return kServer->xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()) });
}

// One click of the wheel over control, and every event it makes handled.
bool turnWheelOver(QWidget* control, const QString& button, WheelArrivals& arrivals)
{
    const int before = arrivals.count;
    if (!pointAt(control) || !kServer->xdotool({ QStringLiteral("click"), button }))
        return false;
    const bool arrived = waitTurningEvents([&] { return arrivals.count > before; });
    QCoreApplication::processEvents();
    return arrived;
}

// Each value control of a panel: without the focus the wheel scrolls the panel (when it scrolls at all) and the
// control's value, and the project's look, stay; focused, the wheel changes the value as it always did.
// written() tells all the panel has written, to see that nothing changed.
void expectTheWheelScrollsPastEachControl(QWidget* window, QWidget* holder, QAbstractScrollArea* panel,
    const std::function<QString()>& written, size_t expectedAtLeast)
{
    auto arrivals = std::make_unique<WheelArrivals>();
    qApp->installEventFilter(arrivals.get());
    const std::vector<QWidget*> controls = valueControls(holder);
    EXPECT_GE(controls.size(), expectedAtLeast);
    for (QWidget* control : controls) {
        SCOPED_TRACE(nameOf(control).toStdString());
        QApplication::setActiveWindow(window);
        window->setFocus();
        ASSERT_TRUE(waitTurningEvents([&] { return !control->hasFocus(); }));
        const QString value = valueOf(control);
        const QString before = written();
        if (panel) {
            QScrollBar* bar = panel->verticalScrollBar();
            static_cast<QScrollArea*>(panel)->ensureWidgetVisible(control, 0, panel->viewport()->height() / 3);
            QCoreApplication::processEvents();
            const int scrolled = bar->value();
            ASSERT_TRUE(turnWheelOver(control, scrolled > 0 ? QStringLiteral("4") : QStringLiteral("5"), *arrivals));
            EXPECT_NE(bar->value(), scrolled) << "the panel scrolled";
            static_cast<QScrollArea*>(panel)->ensureWidgetVisible(control, 0, panel->viewport()->height() / 3);
            QCoreApplication::processEvents();
        } else {
            ASSERT_TRUE(turnWheelOver(control, QStringLiteral("5"), *arrivals));
            ASSERT_TRUE(turnWheelOver(control, QStringLiteral("4"), *arrivals));
        }
        EXPECT_EQ(valueOf(control), value) << "the control kept its value";
        EXPECT_EQ(written(), before) << "nothing was written";
        EXPECT_FALSE(control->hasFocus()) << "the wheel gave it no focus";

        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitTurningEvents([&] { return control->hasFocus(); }));
        const int scrolled = panel ? panel->verticalScrollBar()->value() : 0;
        ASSERT_TRUE(turnWheelOver(control, buttonThatChanges(control), *arrivals));
        EXPECT_NE(valueOf(control), value) << "the focused control took the wheel";
        EXPECT_NE(written(), before) << "its change was written";
        if (panel) {
            EXPECT_EQ(panel->verticalScrollBar()->value(), scrolled) << "the panel stayed";
        }
    }
}

class WheelOverPanels : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kServer->running());
        ASSERT_TRUE(m_folder.isValid());
        // The look the application starts with, and with it the wheel's rule for every window.
        Icons::install();
        applyApplicationLook();
    }

    DocumentServices documentServices() const
    {
        return { Autosave(Autosave::directoryIn(m_folder.filePath(QStringLiteral("support")))),
            RecentProjects(m_folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} };
    }

    QTemporaryDir m_folder;
};

} // namespace

// The editor's inspector, with its subtitles' Size slider, in an editor window low enough for the column to scroll.
TEST_F(WheelOverPanels, TheEditorsInspectorScrollsPastItsControls)
{
    // No speech model: the captions slot is the one that restyles existing subtitles.
    SpeechTranscription::setModelFolder(m_folder.filePath(QStringLiteral("no-speech-models")));
    Preferences preferences(m_folder.filePath(QStringLiteral("Tavrin.conf")));
    EditorWindowController controller(EditorServices(preferences, documentServices()));
    RecordingProject project
        = indexedProject(m_folder.filePath(QStringLiteral("Wheel.tavrin")), { .frameCount = 40, .fps = 10 });
    project.metadata.hasCamera = true;
    project.edits.annotations = { annotation(1, 2, true), annotation(2.5, 3, true) };
    project.saveManifest();
    controller.present(project);
    ASSERT_EQ(controller.windows().size(), 1u);
    EditorWindow* window = controller.windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    window->resize(window->minimumSize());
    Inspector* inspector = window->inspector();
    ASSERT_TRUE(waitTurningEvents([&] { return inspector->verticalScrollBar()->maximum() > 0; }));
    ASSERT_TRUE(inspector->section(QStringLiteral("Subtitles")));
    keepGrab(window->grab().toImage(), QStringLiteral("wheel-editor-inspector.png"));

    const auto look = [window] {
        const RecordingProject& now = window->document()->project();
        return compactJson(now.render.toJson()) + compactJson(now.edits.toJson());
    };
    expectTheWheelScrollsPastEachControl(window, inspector->content(), inspector, look, 8);
    SpeechTranscription::setModelFolder({});
}

// The screenshots window's inspector over a canvas of its own, in a window 360 px high.
TEST_F(WheelOverPanels, TheScreenshotInspectorScrollsPastItsControls)
{
    ScreenshotCanvas canvas;
    canvas.arrangement = CanvasArrangement::row;
    ScreenshotInspectorHost host;
    host.canvas = [&canvas]() -> const ScreenshotCanvas& { return canvas; };
    host.setCanvas = [&canvas](const ScreenshotCanvas& changed) { canvas = changed; };
    host.selectedImage = [] { return std::optional<QUuid>(); };
    host.setSelectedImage = [](const std::optional<QUuid>&) {};
    host.selectedAnnotation = [] { return std::optional<Annotation>(); };
    host.setSelectedAnnotation = [](const Annotation&) {};
    host.selectedCount = [] { return 0; };
    host.assetsDirectory = [this] { return m_folder.filePath(QStringLiteral("assets")); };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inspector = new ScreenshotInspector(std::move(host), &window);
    layout->addWidget(inspector);
    inspector->refresh();
    window.resize(ScreenshotInspector::kWidth, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return inspector->verticalScrollBar()->maximum() > 0; }));
    keepGrab(window.grab().toImage(), QStringLiteral("wheel-screenshot-inspector.png"));

    expectTheWheelScrollsPastEachControl(
        &window, inspector->widget(), inspector, [&canvas] { return compactJson(canvas.toJson()); }, 5);
}

// The settings panes do not scroll: the wheel over an unfocused pop-up there changes nothing.
TEST_F(WheelOverPanels, TheSettingsPanesLeaveUnfocusedPopUpsAlone)
{
    Preferences preferences(m_folder.filePath(QStringLiteral("Tavrin.conf")));
    SettingsWindowController controller(preferences, GlobalHotKeys::shared());
    for (const SettingsPane pane : { SettingsPane::recording, SettingsPane::quickExport }) {
        SCOPED_TRACE(title(pane).toStdString());
        controller.show(pane);
        SettingsWindow* window = controller.window();
        ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window, 20000));
        QWidget* shown = window->findChild<QTabWidget*>()->currentWidget();
        // Another QSettings of the same file in this process shares the preferences' unwritten values.
        const auto stored = [file = preferences.fileName()] {
            QSettings settings(file, QSettings::IniFormat);
            QString all;
            for (const QString& key : settings.allKeys())
                all += key + QLatin1Char('=') + settings.value(key).toString() + QLatin1Char('\n');
            return all;
        };
        expectTheWheelScrollsPastEachControl(window, shown, nullptr, stored, 1);
    }
}

// The look panels of the tool strip's Logo and Watermark, over a project with a logo and both turned on: popovers
// that do not scroll, whose sliders an unfocused wheel leaves alone.
TEST_F(WheelOverPanels, TheBrandPopoversLeaveUnfocusedSlidersAlone)
{
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    const QString logoFile = m_folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoFile));
    ProjectDocument document(
        indexedProject(m_folder.filePath(QStringLiteral("Brand.tavrin")), { .frameCount = 10, .fps = 10 }),
        documentServices());
    RenderSettings render = document.project().render;
    render.branding.logoPath = logoFile;
    render.branding.logo.enabled = true;
    render.branding.watermark.enabled = true;
    document.setRender(render);
    for (const auto kind : { ToolStripModel::BrandPanel::logo, ToolStripModel::BrandPanel::watermark }) {
        SCOPED_TRACE(kind == ToolStripModel::BrandPanel::logo ? "Logo" : "Watermark");
        BrandingPopover popover(kind, &document, m_folder.filePath(QStringLiteral("support")));
        popover.move(600, 300);
        popover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover, 20000));
        const auto branding
            = [&document] { return compactJson(document.project().render.toJson().toObject().value("branding")); };
        expectTheWheelScrollsPastEachControl(&popover, popover.panel(), nullptr, branding, 2);
        popover.close();
    }
}
