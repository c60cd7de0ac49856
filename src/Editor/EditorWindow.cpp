#include "Editor/EditorWindow.h"

#include "Editor/DeleteRecordingSheet.h"
#include "Editor/EditorDrops.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindowController.h"
#include "Project/ProjectDocument.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QUndoStack>

namespace tavrin {

EditorWindow::EditorWindow(std::unique_ptr<ProjectDocument> document, std::shared_ptr<Compositor> compositor,
    Preferences& preferences, std::unique_ptr<NoticeClock> clock, EditorWindowController& controller)
    : m_controller(controller)
    , m_document(std::move(document))
    , m_model(std::make_unique<EditorModel>(m_document.get(), std::move(compositor), preferences, std::move(clock)))
{
    m_view = new EditorView(m_model.get(), preferences, [this](bool screenshot) {
        m_controller.startNewCapture(screenshot ? CaptureTab::screenshot : CaptureTab::recording);
    });
    setCentralWidget(m_view);

    QUndoStack* history = m_document->undoStack();
    m_undo = history->createUndoAction(this, QStringLiteral("Undo"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = history->createRedoAction(this, QStringLiteral("Redo"));
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(m_undo);
    edit->addAction(m_redo);

    m_drops = new EditorDrops(m_model.get(), this, m_controller.dropOpeners(), this);
    connect(m_model.get(), &EditorModel::deletionChanged, this, &EditorWindow::followDeletion);

    connect(m_document.get(), &ProjectDocument::titleChanged, this, &EditorWindow::updateTitle);
    connect(m_document.get(), &ProjectDocument::modifiedChanged, this, &EditorWindow::updateTitle);
    connect(m_document.get(), &ProjectDocument::filePathChanged, this, &EditorWindow::updateTitle);
    updateTitle();

    // 1180 × 720 of content, centred; never smaller than the view's minimum.
    resize(QSize(kContentWidth, kContentHeight + menuBar()->sizeHint().height()).expandedTo(minimumSizeHint()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

EditorWindow::~EditorWindow()
{
    // The view reads the model, and the model the document: they go in that order.
    delete takeCentralWidget();
    m_model.reset();
}

void EditorWindow::updateTitle()
{
    setWindowTitle(m_document->title() + QStringLiteral("[*]"));
    setWindowModified(m_document->isDirty());
    setWindowFilePath(m_document->filePath());
}

DeleteRecordingSheet* EditorWindow::deletionSheet() const
{
    return m_deletionSheet;
}

// The confirmation shows exactly while the model holds a deletion to confirm.
void EditorWindow::followDeletion()
{
    const std::optional<RecordingDeletion>& deletion = m_model->deletion();
    // A sheet already answered (closing, deleted later) or asking about another clip gives way.
    if (m_deletionSheet
        && (!deletion || !m_deletionSheet->isVisible()
            || m_deletionSheet->property("clip").toUuid() != deletion->clip)) {
        m_deletionSheet->disconnect(this);
        m_deletionSheet->disconnect(m_model.get());
        m_deletionSheet->close();
        m_deletionSheet = nullptr;
    }
    if (!deletion || m_deletionSheet)
        return;
    m_deletionSheet = new DeleteRecordingSheet(*deletion, this);
    m_deletionSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_deletionSheet->setProperty("clip", deletion->clip);
    connect(m_deletionSheet, &DeleteRecordingSheet::confirmed, this, [this] {
        if (const std::optional<RecordingDeletion> deletion = m_model->deletion())
            m_model->deleteRecording(*deletion);
    });
    connect(m_deletionSheet, &QDialog::rejected, m_model.get(), &EditorModel::cancelDeletion);
    m_deletionSheet->open();
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeApproved && m_document->isDirty()) {
        event->ignore();
        if (m_asking)
            return;
        m_asking = true;
        // The answer may come at once (inside this event, where a nested close() is refused) or later.
        auto insideEvent = std::make_shared<bool>(true);
        auto answeredInside = std::make_shared<std::optional<bool>>();
        QPointer<EditorWindow> self(this);
        m_controller.resolveUnsavedChanges(this, [self, insideEvent, answeredInside](bool close) {
            if (!self)
                return;
            self->m_asking = false;
            if (*insideEvent) {
                *answeredInside = close;
                return;
            }
            if (close) {
                self->m_closeApproved = true;
                self->close();
            }
        });
        *insideEvent = false;
        if (*answeredInside != true)
            return;
        m_closeApproved = true;
    }
    event->accept();
    QMainWindow::closeEvent(event);
    m_controller.windowClosed(this);
}

void EditorWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_controller.windowActivated(this);
}

} // namespace tavrin
