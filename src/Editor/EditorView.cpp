/*
 * Lays out the editor window's panes around the stage, works out the smallest size the row may
 * have, and decides which clipboard keys the view holds. Changes of the library, the preview or
 * the screen's room lead to follow(), which sets what is visible, builds the tool strip once and
 * announces a changed minimum. Changes of the selection, the project, typing or the clipboard lead
 * to updateKeys(), which follow() also ends with. The keys only send signals; the window connects
 * them to the commands.
 */
#include "Editor/EditorView.h"

#include "Editor/EditorAutomation.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorToolSync.h"
#include "Controls/Look.h"
#include "Controls/RowRoom.h"
#include "Controls/SlidingPane.h"
#include "GifSearch/GifPicker.h"
#include "Shell/AppPaths.h"
#include "Shell/Preferences.h"
#include "Timeline/ToolStripModel.h"
#include "ToolStrip/ToolStrip.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QThread>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// A plain widget paints no background of its own, so the line needs autoFillBackground for its
// palette colour to show. The colour is read once, when the line is made.
QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Palette::current().separator);
    line->setPalette(palette);
    return line;
}

QWidget* pane(QWidget* parent, int width, const QString& name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    widget->setFixedWidth(width);
    return widget;
}

// Tells whether a focused widget would use typed keys. Read-only fields do not count, so the
// editor's keys go on working while one has the focus. A spin box is tested by itself because it
// holds the focus in place of its inner line edit.
bool takesText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

} // namespace

EditorView::EditorView(
    EditorModel* model, Preferences& preferences, std::function<void(bool)> newCapture, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_preferences(preferences)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_library = pane(this, kLibraryWidth, QStringLiteral("library"));
    m_libraryHolder = new SlidingPane(m_library, kLibraryWidth, this);
    m_libraryHolder->animation()->setObjectName(QStringLiteral("librarySlide"));
    m_libraryDivider = divider(this);
    m_stage = new EditorStage(model, std::move(newCapture), this);
    m_toolStrip = pane(this, kToolStripWidth, QStringLiteral("toolStrip"));
    m_toolStripDivider = divider(this);
    m_inspector = pane(this, kInspectorWidth, QStringLiteral("inspector"));
    row->addWidget(m_libraryHolder);
    row->addWidget(m_libraryDivider);
    // The stage alone has a stretch factor, so it takes all the width the other panes leave. At
    // 1352 wide with everything shown that is 1352 − 257 − 1 − 77 − 292 = 725.
    row->addWidget(m_stage, 1);
    // This divider stays visible whatever the other panes do, so no member keeps it; it is the
    // constant 1 in the width that follow() adds up.
    row->addWidget(divider(this));
    row->addWidget(m_toolStrip);
    row->addWidget(m_toolStripDivider);
    row->addWidget(m_inspector);

    // The shortcuts are made without a key, so they take nothing until updateKeys() gives them
    // one.
    const auto shortcut = [this](void (EditorView::*request)()) {
        auto* key = new QShortcut(this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, request);
        return key;
    };
    m_paste = shortcut(&EditorView::pasteRequested);
    m_copy = shortcut(&EditorView::copyRequested);
    m_duplicate = shortcut(&EditorView::duplicateRequested);

    // The divider appears as soon as the pane has any width and goes when the width reaches 0, so
    // it moves along with the sliding edge.
    connect(m_libraryHolder, &SlidingPane::shownWidthChanged, m_libraryDivider,
        [this](int width) { m_libraryDivider->setVisible(width > 0); });
    // Sliding out hides the pane only at its end, so the smaller minimum has to be worked out
    // again then; the call in followLibrary() comes too early for it.
    connect(m_libraryHolder, &SlidingPane::slidOut, this, &EditorView::follow);
    connect(&preferences, &Preferences::showsLibraryChanged, this, &EditorView::followLibrary);
    connect(model, &EditorModel::controllerChanged, this, &EditorView::follow);
    connect(model, &EditorModel::shortcutsActiveChanged, this, &EditorView::updateKeys);
    connect(model, &EditorModel::selectionChanged, this, &EditorView::updateKeys);
    connect(model, &EditorModel::projectChanged, this, &EditorView::updateKeys);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    // A tour's requests from now on; the one stored before this editor existed is not this editor's.
    connect(&EditorAutomation::shared(), &EditorAutomation::requestChanged, this, [this] {
        Q_ASSERT(QThread::currentThread() == qApp->thread());
        if (const std::optional<EditorAutomation::Request>& request = EditorAutomation::shared().request())
            m_model->apply(*request);
    });
    // The first state is placed without a slide. The divider is set explicitly as well, so that it
    // does not depend on place() reporting a width change.
    m_libraryHolder->place(m_preferences.showsLibrary());
    m_libraryDivider->setVisible(m_preferences.showsLibrary());
    follow();
}

void EditorView::followLibrary()
{
    // The slide starts before follow() runs, because follow() reads from the holder whether the
    // library needs room: the larger minimum has to be in force while the pane comes in.
    m_libraryHolder->slide(m_preferences.showsLibrary());
    follow();
}

int EditorView::libraryShownWidth() const
{
    return m_libraryHolder->shownWidth();
}

bool EditorView::isSlidingLibrary() const
{
    return m_libraryHolder->isSliding();
}

// Brings panes, minimum size and keys in line with the current state, and can be called at any
// time. It asks isHidden() and not isVisible(), since the latter is false for every pane until the
// window itself is shown. If the controller goes away the strip's pane is hidden, but the strip is
// kept and not built a second time.
void EditorView::follow()
{
    // The pane's room stays while it slides out.
    const bool library = !m_libraryHolder->isHidden();
    const bool ready = m_model->controller() != nullptr;
    if (ready && !m_strip)
        buildToolStrip();
    m_toolStrip->setVisible(ready);
    m_toolStripDivider->setVisible(ready);
    // The panes beside the stage keep their widths; the stage gives way to the room. The row never gets less than the
    // tool strip's whole column of buttons, from the start, so that the window is placed at the size it keeps once
    // the strip comes with the preview.
    int beside = 1 + kInspectorWidth;
    // Adds up the fixed widths with one pixel for each divider: 1 + 292 = 293 at least, 550 with
    // the library, and 627 with the tool strip too.
    if (library)
        beside += kLibraryWidth + 1;
    if (ready)
        beside += kToolStripWidth + 1;
    // The zero width in expandedTo() leaves the width alone and raises only the height to the
    // strip's column. The column counts the Subtitles button once its action is set;
    // setSubtitlesAction() does not call follow(), so the button's height comes in with the next
    // call.
    const QSize least = leastWithinRoom(this, m_stage, EditorStage::kMinimumWidth, beside,
        QSize(library ? kMinimumWidthWithLibrary : kMinimumWidth, kMinimumHeight), m_room)
                            .expandedTo(QSize(0, ToolStrip::columnHeight(bool(m_toggleSubtitles))));
    // Only a real change is announced, because the editor window answers this signal by growing
    // and moving itself.
    if (least != minimumSize()) {
        setMinimumSize(least);
        emit minimumSizeChanged();
    }
    updateKeys();
}

void EditorView::setRoom(const QSize& room)
{
    // follow() runs before this returns, so the caller can read the new minimum straight away, as
    // the window does when it places itself.
    m_room = room;
    follow();
}

// Runs once, when the controller first exists, since the strip's model needs the timeline that
// comes with the preview.
void EditorView::buildToolStrip()
{
    // The strip's drawing tool and caption being typed are the editor's: both models are kept equal both ways.
    auto* tools = new ToolStripModel(m_model->timeline(), this);
    keepToolsEqual(m_model, tools);

    ToolStripActions actions;
    actions.insertImage = [this](const ImportedImage& image) { emit insertImageRequested(image, QPointF(0.5, 0.5)); };
    actions.addImage = [this] { emit chooseImageRequested(); };
    // The action is copied into the strip here, so one set after this point does not reach it.
    actions.toggleSubtitles = m_toggleSubtitles;
    m_strip = new ToolStrip(tools, m_model->document(), AppPaths::support(), GifPicker::applicationConnection(),
        std::move(actions), m_toolStrip);
    auto* column = new QVBoxLayout(m_toolStrip);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_strip);
    m_strip->setShortcutsActive(m_model->shortcutsActive());
    // The state may have been set before there was a strip, so the remembered value is handed over
    // now.
    m_strip->setSubtitlesOn(m_subtitlesOn);
    connect(m_model, &EditorModel::shortcutsActiveChanged, m_strip,
        [this] { m_strip->setShortcutsActive(m_model->shortcutsActive()); });
    // The constructor connected to the same signal earlier, and Qt calls slots in the order they
    // were connected, so the model has applied a request before the strip opens its popover.
    connect(&EditorAutomation::shared(), &EditorAutomation::requestChanged, m_strip, [this] {
        Q_ASSERT(QThread::currentThread() == qApp->thread());
        const auto& request = EditorAutomation::shared().request();
        m_strip->showPopover(request ? request->popover : std::nullopt);
    });
}

void EditorView::setSubtitlesOn(bool on)
{
    m_subtitlesOn = on;
    if (m_strip)
        m_strip->setSubtitlesOn(on);
}

void EditorView::setCanPaste(bool canPaste)
{
    m_canPaste = canPaste;
    updateKeys();
}

// Works out all three keys afresh from the model, so it may be called in any order and as often as
// needed. An empty key sequence matches nothing, which leaves the key to the focused widget.
void EditorView::updateKeys()
{
    // A key is attached only while its command may act; a disabled shortcut would still take the key from a
    // focused text field.
    const bool active = m_model->shortcutsActive();
    const bool clips = m_model->hasClips();
    const auto attach = [](QShortcut* shortcut, bool on, QKeySequence::StandardKey key) {
        shortcut->setKey(on ? QKeySequence(key) : QKeySequence());
    };
    attach(m_paste, active && m_canPaste && clips, QKeySequence::Paste);
    attach(m_copy, active && clips, QKeySequence::Copy);
    // Qt has no standard key for duplicating, so this one is written out and cannot go through
    // attach(). A selection without annotations does not attach it.
    m_duplicate->setKey(active && !m_model->selection().annotationIds().isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_D)
                                                                                  : QKeySequence());
}

QKeySequence EditorView::pasteKey() const
{
    return m_paste->key();
}

QKeySequence EditorView::copyKey() const
{
    return m_copy->key();
}

QKeySequence EditorView::duplicateKey() const
{
    return m_duplicate->key();
}

// Hears of focus changes in the whole application and tells the model whether one of this view's
// own fields is being typed in. The widget is null when the application loses the focus, and
// isAncestorOf() is false for widgets in other windows, so both count as not typing. The model's
// shortcutsActiveChanged then brings the keys up to date.
void EditorView::focusMoved(QWidget* now)
{
    m_model->setEditingText(now && isAncestorOf(now) && takesText(now));
}

} // namespace tavrin
