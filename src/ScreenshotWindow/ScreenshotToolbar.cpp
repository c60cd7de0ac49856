/*
 * Builds the screenshots window's bar and keeps it in step with the open canvas. The constructor
 * does almost all the work: it creates the controls in their on-screen order and wires each one to
 * the model, the output or a callback. User input leaves through those connections, and canvas
 * changes come back through follow(), which reads the workspace afresh. The enabled state lives in
 * two QActions that the buttons mirror.
 */
#include "ScreenshotWindow/ScreenshotToolbar.h"

#include "Controls/DocumentTitle.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/ModeSwitch.h"
#include "Controls/NewMenuButton.h"
#include "Controls/TitleBarLook.h"
#include "Project/OneShotTimer.h"
#include "ScreenshotWindow/CanvasActions.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "Screenshots/ScreenshotWorkspace.h"

#include <QAction>
#include <QPainter>
#include <QToolButton>

namespace tavrin {

namespace {

// Two expanding gaps share the spare width around the title, which centres it between its
// neighbours, not in the window.
QWidget* gap(QWidget* parent, bool expanding)
{
    auto* gap = new QWidget(parent);
    if (expanding)
        gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        gap->setFixedWidth(Metrics::spacing);
    return gap;
}

} // namespace

ScreenshotToolbar::ScreenshotToolbar(
    ScreenshotEditorModel* model, ScreenshotOutput* output, Actions actions, QWidget* parent)
    : QToolBar(parent)
    , m_model(model)
{
    prepareTitleBar(this);

    m_modes = new ModeSwitch(
        WorkspaceMode::screenshots, true,
        [switchToRecordings = std::move(actions.switchToRecordings)](WorkspaceMode mode) {
            if (mode == WorkspaceMode::recordings && switchToRecordings)
                switchToRecordings();
        },
        this, std::move(actions.makeTimer));
    // Set before the toggle is connected, so this first value cannot be sent back to the model.
    m_modes->setLibraryShown(model->showsLibrary());
    connect(m_modes, &ModeSwitch::libraryToggled, model, &ScreenshotEditorModel::setShowsLibrary);
    connect(model, &ScreenshotEditorModel::showsLibraryChanged, m_modes,
        [this] { m_modes->setLibraryShown(m_model->showsLibrary()); });
    addWidget(m_modes);

    addWidget(gap(this, true));
    // Starts without a name; follow() supplies it at the end of the constructor.
    m_title = new DocumentTitle([model] { CanvasActions::rename(*model); },
        [model] { CanvasActions::showInFileManager(*model); }, [model] { CanvasActions::duplicate(*model); }, this);
    addWidget(m_title);
    addWidget(gap(this, true));

    // window() is asked at the click, so the pictures are chosen for whichever window holds the
    // bar by then.
    m_new = new NewMenuButton(
        true, std::move(actions.newCapture), [this] { m_model->chooseImages(window()); }, this);
    addWidget(m_new);
    addWidget(gap(this, false));

    // Ctrl+C belongs to the window's commands, which copy the selection when there is one; the button has none.
    // Symbolic icons come dark grey; on this bar they take the colour of the text beside them.
    const QColor text = Palette::current().text;
    // A styled tool button centres its icon in the 4 px it reserves beside it, which left this symbol, which fills its
    // square, 2 px from its word: clear space on its right makes the gap Metrics::tightSpacing, as on every button.
    constexpr int kClearRight = Metrics::tightSpacing - 2;
    const QPixmap symbol = Icons::tinted(QStringLiteral("doc.on.doc"), text, 16, devicePixelRatioF());
    // Sized in device pixels: at a ratio of 2 the height is 32, which the next line makes 16
    // logical again, so the symbol is drawn at its own size.
    QPixmap spaced(QSize(16 + kClearRight, 16) * devicePixelRatioF());
    spaced.setDevicePixelRatio(devicePixelRatioF());
    // A new QPixmap has undefined contents; without this the clear strip could show garbage.
    spaced.fill(Qt::transparent);
    // The temporary painter ends with this statement, before the pixmap is copied into the icon.
    QPainter(&spaced).drawPixmap(0, 0, symbol);
    m_copyAndClose = new QAction(QIcon(spaced), QStringLiteral("Copy and Close"), this);
    m_copyAndClose->setToolTip(QLatin1String(kCopyAndCloseHelp));
    connect(m_copyAndClose, &QAction::triggered, output, [output] { output->copyImage(true); });
    auto* copyButton = new QToolButton(this);
    copyButton->setObjectName(QStringLiteral("copyAndCloseButton"));
    copyButton->setDefaultAction(m_copyAndClose);
    // Must match the widened pixmap, since a 16 px square would shrink the symbol to fit.
    copyButton->setIconSize(QSize(16 + kClearRight, 16));
    copyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The alphas are out of 255, so the text colour tints the button about 7 % at rest and 12 %
    // under the pointer. Each arg() fills its number in both rules.
    copyButton->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1, %2, %3, 18); border-radius: 6px;"
                                             " padding: 5px 12px; font-weight: 600; }"
                                             "QToolButton:hover { background: rgba(%1, %2, %3, 31); }")
                                  .arg(text.red())
                                  .arg(text.green())
                                  .arg(text.blue()));
    addWidget(copyButton);
    addWidget(gap(this, false));

    const QIcon exportIcon(Icons::tinted(QStringLiteral("square.and.arrow.up"), Qt::white, 16, devicePixelRatioF()));
    m_export = new QAction(exportIcon, QStringLiteral("Export"), this);
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    m_export->setShortcutContext(Qt::WindowShortcut);
    m_export->setToolTip(QLatin1String(kExportHelp));
    connect(m_export, &QAction::triggered, output, &ScreenshotOutput::exportImage);
    auto* exportButton = new QToolButton(this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    // Also adds the action to the button, which makes its shortcut live in the window; a disabled
    // action ignores the shortcut.
    exportButton->setDefaultAction(m_export);
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    styleAsAccentButton(exportButton, 4);
    addWidget(exportButton);

    ScreenshotWorkspace& workspace = model->workspace();
    connect(&workspace, &ScreenshotWorkspace::canvasChanged, this, &ScreenshotToolbar::follow);
    connect(&workspace, &ScreenshotWorkspace::generationChanged, this, &ScreenshotToolbar::follow);
    // The signals report only later changes, so the first state is read here. It has to come last:
    // follow() uses the title and both actions.
    follow();
}

void ScreenshotToolbar::follow()
{
    const ScreenshotCanvas& canvas = m_model->workspace().canvas();
    m_title->setName(canvas.name());
    // Images that exist but are not visible do not count: with none visible, both actions go off.
    const bool picture = !canvas.visibleImages().empty();
    m_copyAndClose->setEnabled(picture);
    m_export->setEnabled(picture);
}

} // namespace tavrin
