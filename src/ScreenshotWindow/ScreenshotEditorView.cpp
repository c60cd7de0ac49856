/*
 * Builds the screenshot editor's row of panes and ties them to the model. Showing or hiding the
 * library starts in the model, reaches follow by signal and becomes a slide of the pane, whose own
 * signals then update the divider and lower the minimum size. The inspector works through
 * callbacks made by inspectorHost: its edits go to the workspace or the model, and their change
 * signals lead back to its refresh. putAway clears the panes' passing state before the model's.
 */
#include "ScreenshotWindow/ScreenshotEditorView.h"

#include "Controls/Look.h"
#include "Controls/RowRoom.h"
#include "Controls/SlidingPane.h"
#include "ScreenshotWindow/CanvasStage.h"
#include "Render/SystemWallpaper.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "ScreenshotWindow/LibrarySidebar.h"
#include "ScreenshotWindow/ScreenshotCommands.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotInspector.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "ScreenshotWindow/ScreenshotToolRail.h"
#include "ScreenshotWindow/StagePanels.h"
#include "Shell/AppPaths.h"
#include "Shell/Preferences.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace tavrin {

namespace {

// A plain area painted in a colour of the palette in force, so it follows a change of the desktop's scheme.
class Fill : public QWidget {
public:
    Fill(std::function<QColor()> colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(std::move(colour))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_colour());
    }

private:
    std::function<QColor()> m_colour;
};

// The width of 1 is counted by hand in fitMinimum, once for each divider in the row, so a change
// here must be made there too.
QWidget* divider(QWidget* parent)
{
    auto* line = new Fill([] { return Palette::current().separator; }, parent);
    line->setFixedWidth(1);
    return line;
}

} // namespace

ScreenshotEditorView::ScreenshotEditorView(ScreenshotEditorModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_library = new LibrarySidebar(model->workspace(), model->preferences().fileName(), this);
    m_library->setObjectName(QStringLiteral("library"));
    m_libraryHolder = new SlidingPane(m_library, kLibraryWidth, this);
    m_libraryHolder->animation()->setObjectName(QStringLiteral("librarySlide"));
    connect(m_library, &LibrarySidebar::typingChanged, model, &ScreenshotEditorModel::setSearchingLibrary);
    m_libraryDivider = divider(this);
    m_stage = new CanvasStage(model, this);
    m_stage->setObjectName(QStringLiteral("stage"));
    m_toolRail = new ScreenshotToolRail(model, AppPaths::support(), {}, this);
    m_toolRail->setObjectName(QStringLiteral("toolRail"));
    m_inspector = makeInspector(model, this);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    row->addWidget(m_libraryHolder);
    row->addWidget(m_libraryDivider);
    // The stage alone has a stretch factor, so spare width goes to it, and it is the pane that
    // gives way when the library slides in.
    row->addWidget(m_stage, 1);
    row->addWidget(divider(this));
    row->addWidget(m_toolRail);
    row->addWidget(divider(this));
    row->addWidget(m_inspector);

    m_output = new ScreenshotOutput(*model, model->preferences(), this);
    // window() is looked up when the output asks for the close, because the view may not yet sit
    // in its final window while this constructor runs.
    m_output->closeWindow = [this] { window()->close(); };
    QClipboard* clipboard = QGuiApplication::clipboard();
    m_commands = new ScreenshotCommands(*model, *m_output, *clipboard, this);

    // The empty canvas's Paste is Ctrl+V's, offered while the clipboard holds something it takes.
    StageEmptyState* empty = m_stage->emptyState();
    connect(empty, &StageEmptyState::paste, m_commands, &ScreenshotCommands::paste);
    const auto followClipboard
        = [empty, clipboard] { empty->setPasteEnabled(ScreenshotCommands::canPaste(clipboard->mimeData())); };
    // With empty as the context object the connection ends when that widget is destroyed, so the
    // captured pointer is not used after it.
    connect(clipboard, &QClipboard::dataChanged, empty, followClipboard);
    // dataChanged tells of later changes only; this call sets the button for what the clipboard
    // holds already.
    followClipboard();

    // The divider follows the width really shown, not the model's switch, so it stays beside the
    // sidebar during a slide out and goes when the width reaches 0.
    connect(m_libraryHolder, &SlidingPane::shownWidthChanged, m_libraryDivider,
        [this](int width) { m_libraryDivider->setVisible(width > 0); });
    connect(m_libraryHolder, &SlidingPane::slidOut, this, [this] { fitMinimum(false); });

    // The model's alerts stand over this view's window.
    model->setWindow(this);
    connect(model, &ScreenshotEditorModel::showsLibraryChanged, this, &ScreenshotEditorView::follow);
    const bool library = model->showsLibrary();
    m_libraryHolder->place(library);
    m_libraryDivider->setVisible(library);
    fitMinimum(library);
}

void ScreenshotEditorView::setRoom(const QSize& room)
{
    m_room = room;
    // The pane's hidden state is asked instead of the model's switch: during a slide out the
    // switch is already off, but the pane still takes room and the larger minimum must hold.
    fitMinimum(!m_libraryHolder->isHidden());
}

void ScreenshotEditorView::fitMinimum(bool library)
{
    // The fixed widths beside the stage, dividers included: 1 + 76 + 1 + 292 = 370 without the
    // library, and 370 + 256 + 1 = 627 with it. A pane or divider added to the row has to be added
    // to this sum.
    const int beside = 1 + kToolRailWidth + 1 + kInspectorWidth + (library ? kLibraryWidth + 1 : 0);
    setMinimumSize(leastWithinRoom(this, m_stage, kStageMinimumWidth, beside,
        QSize(library ? kMinimumWidthWithLibrary : kMinimumWidth, kMinimumHeight), m_room));
}

int ScreenshotEditorView::libraryShownWidth() const
{
    return m_libraryHolder->shownWidth();
}

bool ScreenshotEditorView::isSlidingLibrary() const
{
    return m_libraryHolder->isSliding();
}

void ScreenshotEditorView::putAway()
{
    // Focus goes first, while the model still listens, so a change of typing state that this
    // causes reaches it before its own reset at the end.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    m_library->forgetViewState();
    // A running slide is moved to its last moment instead of being stopped, which would leave the
    // sidebar at a width between hidden and shown.
    if (isSlidingLibrary())
        m_libraryHolder->animation()->setCurrentTime(m_libraryHolder->animation()->duration());
    // The casts give the three panes one element type, which the braced list needs for its type to
    // be deduced.
    for (QAbstractScrollArea* pane : { static_cast<QAbstractScrollArea*>(m_library->scrollArea()),
             static_cast<QAbstractScrollArea*>(m_inspector), static_cast<QAbstractScrollArea*>(m_toolRail->scrollArea()) })
        if (pane)
            pane->verticalScrollBar()->setValue(0);
    m_model->putAway();
}

void ScreenshotEditorView::comeBack()
{
    m_model->comeBack();
}

QWidget* ScreenshotEditorView::libraryPane() const
{
    return m_library;
}

// The callbacks hold plain pointers to the model, its workspace and view, so these three must
// outlive the host and the inspector that keeps it.
ScreenshotInspectorHost ScreenshotEditorView::inspectorHost(ScreenshotEditorModel* model, QWidget* view)
{
    ScreenshotWorkspace* workspace = &model->workspace();
    ScreenshotInspectorHost host;
    // The return type is spelled out because a lambda would otherwise return the canvas by value,
    // copying it on each read.
    host.canvas = [workspace]() -> const ScreenshotCanvas& { return workspace->canvas(); };
    host.setCanvas = [workspace](const ScreenshotCanvas& canvas) { workspace->setCanvas(canvas); };
    host.selectedImage = [model] { return model->selectedImage(); };
    host.setSelectedImage = [model](const std::optional<QUuid>& id) { model->setSelectedImage(id); };
    host.selectedAnnotation = [model] { return model->selectedAnnotation(); };
    host.setSelectedAnnotation = [model](const Annotation& annotation) { model->setSelectedAnnotation(annotation); };
    host.selectedCount = [model] { return int(model->selection().annotationIds().size()); };
    host.assetsDirectory = [model] { return model->assetsDirectory(); };
    host.addImages = [model, view] { model->chooseImages(view->window()); };
    host.removeAnnotation = [model](const QUuid& id) { model->removeAnnotation(id); };
    host.deleteSelection = [model] {
        for (const QUuid& id : model->selection().annotationIds())
            model->removeAnnotation(id);
    };
    // The picture leaves the canvas with its file, as the Delete command takes it.
    host.removeImage = [model](const QUuid& id) { model->removeImage(id); };
    host.wallpaperFolders = SystemWallpaper::defaultFolders();
    return host;
}

// The inspector fills itself in its constructor, so the connections are needed for later changes
// only. An edit made in the inspector also comes back through canvasChanged.
ScreenshotInspector* ScreenshotEditorView::makeInspector(ScreenshotEditorModel* model, QWidget* parent)
{
    auto* inspector = new ScreenshotInspector(inspectorHost(model, parent), parent);
    for (const auto signal : { &ScreenshotEditorModel::selectionChanged, &ScreenshotEditorModel::selectedImageChanged })
        QObject::connect(model, signal, inspector, &ScreenshotInspector::refresh);
    QObject::connect(&model->workspace(), &ScreenshotWorkspace::canvasChanged, inspector, &ScreenshotInspector::refresh);
    return inspector;
}

// The order differs by direction. Showing raises the minimum before the slide, so the room is
// there for the sidebar to move into; hiding leaves the minimum alone, and slidOut lowers it once
// the sidebar is gone.
void ScreenshotEditorView::follow()
{
    const bool library = m_model->showsLibrary();
    if (library)
        fitMinimum(true);
    else
        m_library->forgetViewState();
    m_libraryHolder->slide(library);
}

} // namespace tavrin
