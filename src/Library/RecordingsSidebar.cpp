/*
 * Shows the recordings library as a side panel and passes what the user does to a
 * LibrarySidebarModel it owns. A change in the model leads to rebuild(), which throws the list
 * away and makes it again from the model, so the tiles and rows need no updating in place. Chosen
 * and dropped files both end in the model's receive(), the drop one event-loop turn later. The
 * footer's switch and the clear popover work on the library directly. The library is reloaded when
 * the panel is shown, and its trash failures go through one shared teller instead of each panel.
 */
#include "Library/RecordingsSidebar.h"

#include "Library/LibraryDropZone.h"
#include "Library/LibraryFooter.h"
#include "Library/LibraryHeader.h"
#include "Library/LibraryItem.h"
#include "Library/LibraryText.h"
#include "Library/RecordingClearPopover.h"
#include "Library/ScrubbingThumbnail.h"
#include "Library/StorageMeter.h"
#include "Controls/DropFeedback.h"
#include "Controls/Look.h"
#include "Shell/FileManagerReveal.h"
#include "Shell/PanelFolders.h"
#include "Shell/Prompter.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// The alert of the bundles a library could not move to the Trash (a clear or an auto-clear), said once however many
// sidebars show that library: every editor window has one, and each telling it would stack one alert per window. The
// one teller of a library is its child, made with the first sidebar that follows it; it says each failure over the
// active window among the followers', else over the first one shown, else on its own.
class TrashFailureTeller : public QObject {
public:
    // Finds the library's teller among its children or makes it, then adds the sidebar. A child of
    // another type sets teller back to null, so after the loop it is either the one found or null.
    // The class has no Q_OBJECT macro, hence dynamic_cast instead of qobject_cast.
    static void follow(RecordingLibrary& library, QWidget* sidebar)
    {
        TrashFailureTeller* teller = nullptr;
        for (QObject* child : library.children())
            if ((teller = dynamic_cast<TrashFailureTeller*>(child)))
                break;
        if (!teller)
            teller = new TrashFailureTeller(library);
        teller->m_followers.emplace_back(sidebar);
    }

private:
    // Being the library's child ties the teller's lifetime to the library, not to the sidebar that
    // happened to come first.
    explicit TrashFailureTeller(RecordingLibrary& library)
        : QObject(&library)
    {
        connect(&library, &RecordingLibrary::trashFailed, this, &TrashFailureTeller::tell);
    }

    // Picks the window to put the alert over. Destroyed sidebars are dropped first because both
    // loops use the pointers without a check. With A visible and B active, B's window is chosen
    // even though A followed earlier; with neither active, the earliest follower whose window is
    // visible wins.
    QWidget* front()
    {
        std::erase_if(m_followers, [](const QPointer<QWidget>& follower) { return !follower; });
        for (const QPointer<QWidget>& follower : m_followers)
            if (follower->window()->isActiveWindow())
                return follower->window();
        for (const QPointer<QWidget>& follower : m_followers)
            if (follower->window()->isVisible())
                return follower->window();
        return nullptr;
    }

    // Connected once per library, so one failed clear gives one alert. An empty list of bundles
    // says nothing, whatever the refusals hold.
    void tell(const QStringList& bundles, const QList<Trash::Refusal>& refused, bool automatic)
    {
        if (bundles.isEmpty())
            return;
        Prompter::Alert alert;
        alert.title = automatic ? QStringLiteral("Auto-clear history") : QStringLiteral("Clear history");
        alert.text = LibraryText::trashFailure(int(bundles.size()));
        alert.detail = LibraryText::trashRefusals(refused);
        alert.severity = Prompter::Severity::warning;
        // front() may be null, which leaves the alert without a parent window. The answer is
        // ignored, as there is nothing to choose.
        Prompter::current().alert(front(), alert, [](int) {});
    }

    // Guarded pointers, since a sidebar can be destroyed while the library and this teller live
    // on. The order is that of following, which front() relies on.
    std::vector<QPointer<QWidget>> m_followers;
};

// Replaces the colour's alpha and does not multiply it, so a colour that was already translucent
// loses its own value.
QColor faded(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QLabel* label(const QString& text, int pixels, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    auto* result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    result->setFont(font);
    return result;
}

// Sets both text roles because labels draw with WindowText and buttons with ButtonText.
void colour(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel* heading(const QString& text, QWidget* parent)
{
    QLabel* result = label(text, 10, parent, QFont::Bold);
    QFont font = result->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    result->setFont(font);
    colour(result, Palette::current().secondaryText);
    return result;
}

// Local files of a drag; empty when it carries anything else, or when its source cannot let them be copied (a
// move would take the user's files away from where they were).
QStringList localFiles(const QDropEvent* event)
{
    if (!(event->possibleActions() & Qt::CopyAction))
        return {};
    return DroppedFile::paths(event->mimeData());
}

} // namespace

LibraryTabs::LibraryTabs(LibrarySidebarModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tabs keep no copy of the selection or titles; a repaint is enough, as paintEvent() reads
    // both from the model.
    connect(&model, &LibrarySidebarModel::changed, this, qOverload<>(&QWidget::update));
}

QSize LibraryTabs::sizeHint() const
{
    // A 26-pixel tab with the 3-pixel border of tabRect() above and below.
    return { 228, 6 + 26 };
}

// Shared by painting and clicking, so the two agree on where a tab is. Inside a 3-pixel border the
// tabs are split by a 2-pixel gap. At width 228, inner is 220 and half 110: clips covers x from 3,
// projects from 115, ending at 225. At width 229 the odd pixel goes to projects, which becomes 111
// wide.
QRect LibraryTabs::tabRect(LibrarySidebarModel::Tab tab) const
{
    const int inner = width() - 6 - 2;
    const int half = inner / 2;
    return tab == LibrarySidebarModel::Tab::clips ? QRect(3, 3, half, height() - 6)
                                                  : QRect(3 + half + 2, 3, inner - half, height() - 6);
}

void LibraryTabs::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(track, faded(palette.text, 0.06));
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    for (auto tab : { LibrarySidebarModel::Tab::clips, LibrarySidebarModel::Tab::projects }) {
        const QRect box = tabRect(tab);
        const bool selected = m_model.tab() == tab;
        if (selected) {
            QPainterPath chosen;
            chosen.addRoundedRect(QRectF(box), 6, 6);
            painter.fillPath(chosen, faded(palette.text, 0.14));
        }
        painter.setPen(selected ? palette.text : palette.secondaryText);
        painter.drawText(box, Qt::AlignCenter, m_model.tabTitle(tab));
    }
}

// Switches by where the button is let go. The border and the gap belong to neither tab, so a
// release there changes nothing. The resulting rebuild() does not remove this widget, so the loop
// can carry on after setTab().
void LibraryTabs::mouseReleaseEvent(QMouseEvent* event)
{
    for (auto tab : { LibrarySidebarModel::Tab::clips, LibrarySidebarModel::Tab::projects })
        if (tabRect(tab).contains(event->position().toPoint()))
            m_model.setTab(tab);
}

// The model is made before the widgets that connect to it, and rebuild() comes last because it
// needs the search field, the footer and the content layout.
RecordingsSidebar::RecordingsSidebar(RecordingLibrary& library, const QString& current, const QString& settingsFile,
    LibrarySidebarModel::Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<LibrarySidebarModel>(library, current, settingsFile, std::move(hooks)))
{
    setObjectName(QStringLiteral("recordingsSidebar"));
    setAcceptDrops(true);
    // A child widget does not paint its Window colour unless this is on. The scroll area's
    // viewport and content turn it off, so the same surface shows through behind the list.
    setAutoFillBackground(true);
    const Palette palette = Palette::current();
    QPalette background = this->palette();
    background.setColor(QPalette::Window, palette.surface);
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new LibraryHeader(
        QStringLiteral("Import a video as a project of its own, or an image or sound onto this project's timeline"),
        this);
    m_search = header->searchField();
    // Escape and focus changes of the field are caught in eventFilter().
    m_search->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText(), so updateHeader() can write
    // the query back without sending it to the model again.
    connect(m_search, &QLineEdit::textEdited, m_model.get(), &LibrarySidebarModel::setQuery);
    // The button both starts and ends a search. The model is asked after the toggle, so the field
    // takes focus when a search begins and not when it ends.
    connect(header->searchButton(), &QToolButton::clicked, this, [this] {
        m_model->toggleSearch();
        if (m_model->searching())
            m_search->setFocus(Qt::OtherFocusReason);
    });
    connect(header->importButton(), &QToolButton::clicked, this, &RecordingsSidebar::chooseMedia);
    column->addWidget(header);

    // The tabs and the drop zone.
    m_tabs = new LibraryTabs(*m_model, this);
    auto* tabsRow = new QHBoxLayout;
    tabsRow->setContentsMargins(14, 0, 14, 0);
    tabsRow->addWidget(m_tabs);
    column->addLayout(tabsRow);
    m_dropZone = new LibraryDropZone(QStringLiteral("Drop media here"),
        QStringLiteral("Video, image or audio \u2014 or click to choose files"), this);
    m_dropZone->setToolTip(QStringLiteral("Drop anywhere on this panel. A video opens as a project of its own; an "
                                          "image or a piece of sound goes on this project's timeline."));
    connect(m_dropZone, &LibraryDropZone::chooseRequested, this, &RecordingsSidebar::chooseMedia);
    auto* dropRow = new QHBoxLayout;
    dropRow->setContentsMargins(14, 10, 14, 0);
    dropRow->addWidget(m_dropZone);
    column->addLayout(dropRow);

    // The list.
    m_scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width, so the grid's columns share the width
    // available, with no horizontal bar to reach anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(14, 12, 14, 12);
    m_contentLayout->setSpacing(8);
    m_scroll->setWidget(m_content);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecordingsSidebar::followScroll);
    column->addWidget(m_scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_footer = new LibraryFooter(QStringLiteral("Recordings"), this);
    // A toggle that merely repeats the library's setting is dropped, so bringing the switch in
    // line with the library does not write the value back.
    connect(m_footer, &LibraryFooter::autoClearToggled, this, [this](bool on) {
        if (on != m_model->library().autoClear())
            m_model->library().setAutoClear(on);
    });
    connect(m_footer, &LibraryFooter::clearRequested, this, &RecordingsSidebar::showClearPopover);
    column->addWidget(m_footer);

    connect(m_model.get(), &LibrarySidebarModel::changed, this, &RecordingsSidebar::rebuild);
    // Registers with the library's one teller; connecting trashFailed here instead would bring an
    // alert per open sidebar.
    TrashFailureTeller::follow(library, this);
    // Fills the list and footer for the first time, without waiting for a change from the model.
    rebuild();
}

RecordingsSidebar::~RecordingsSidebar() = default;

std::vector<LibraryItem*> RecordingsSidebar::items() const
{
    return m_items;
}

RecordingClearPopover* RecordingsSidebar::clearPopover() const
{
    return m_popover;
}

QString RecordingsSidebar::clearSizeText() const
{
    return m_footer->clearSizeText();
}

StorageMeter* RecordingsSidebar::storage() const
{
    return m_footer->storage();
}

QLabel* RecordingsSidebar::autoClearNote() const
{
    return m_footer->autoClearNote();
}

ToggleSwitch* RecordingsSidebar::autoClearSwitch() const
{
    return m_footer->autoClearSwitch();
}

QPushButton* RecordingsSidebar::clearButton() const
{
    return m_footer->clearButton();
}

// The text is compared first because setText() moves the cursor to the end and drops the undo
// history, which would disturb someone typing in the middle of a query.
void RecordingsSidebar::updateHeader()
{
    m_search->setVisible(m_model->searching());
    if (m_search->text() != m_model->query())
        m_search->setText(m_model->query());
}

// Empties the content layout and fills it again for the current tab. It can run from inside a
// signal of a widget it is about to remove: a click on the all-clips button changes the model,
// which calls this. That is why old widgets are deleted later and not on the spot.
void RecordingsSidebar::rebuild()
{
    updateHeader();
    updateFooter();
    // The list is made anew: entries, the tab, the search or the grid's size changed.
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden now; otherwise it would
            // stay on screen among the new ones.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* layout = item->layout()) {
            // The heading row and the clip grid are nested layouts. Their widgets belong to
            // m_content, not to the layout, so deleting the layout alone would leave them behind.
            // Just one level is emptied here: a layout nested deeper would keep its widgets on
            // screen.
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (QWidget* widget = inner->widget()) {
                    widget->hide();
                    widget->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    // Both are reset before the old widgets are really deleted, so followScroll() and items() do
    // not meet dangling pointers. m_allClips stays null on the projects tab, or when the model
    // gives no title.
    m_allClips = nullptr;
    m_items.clear();
    const bool clips = m_model->tab() == LibrarySidebarModel::Tab::clips;
    auto* headingRow = new QHBoxLayout;
    m_heading = heading(clips ? QStringLiteral("RAW CLIPS") : QStringLiteral("RECENT PROJECTS"), m_content);
    headingRow->addWidget(m_heading);
    headingRow->addStretch();
    if (const auto title = clips ? m_model->allClipsTitle() : std::nullopt) {
        m_allClips = new QPushButton(*title, m_content);
        m_allClips->setFlat(true);
        m_allClips->setCursor(Qt::PointingHandCursor);
        QFont font = m_allClips->font();
        font.setPixelSize(11);
        m_allClips->setFont(font);
        m_allClips->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                      .arg(Palette::current().accent.name()));
        connect(m_allClips, &QPushButton::clicked, m_model.get(), &LibrarySidebarModel::toggleAllClips);
        headingRow->addWidget(m_allClips);
    }
    m_contentLayout->addLayout(headingRow);

    m_note = nullptr;
    if (const auto note = m_model->note()) {
        m_note = label(*note, 11, m_content);
        m_note->setWordWrap(true);
        m_note->setContentsMargins(0, 4, 0, 0);
        colour(m_note, Palette::current().secondaryText);
        m_contentLayout->addWidget(m_note);
    }

    // Shared by tiles and rows, so m_items follows the order on screen. Opening goes straight to
    // the model, while revealing passes through here because it needs this panel's window.
    const auto connectItem = [this](LibraryItem* item) {
        m_items.push_back(item);
        connect(item, &LibraryItem::openRequested, m_model.get(), &LibrarySidebarModel::open);
        connect(item, &LibraryItem::revealRequested, this,
            [this](const QString& bundle) { revealInFileManager(bundle, window()); });
    };
    if (clips) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(12);
        // Equal stretch keeps both columns the same width, so a lone clip takes half the row and
        // not the whole of it.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        int index = 0;
        for (const auto& entry : m_model->visibleClips()) {
            auto* tile = new ClipTile(entry, m_model->isCurrent(entry), m_content);
            connectItem(tile);
            // Fills left to right, two in a row: the fifth clip has index 4 and lands in row 2,
            // column 0, the sixth beside it in column 1. Top alignment keeps a shorter tile level
            // with its taller neighbour.
            grid->addWidget(tile, index / 2, index % 2, Qt::AlignTop);
            ++index;
        }
        m_contentLayout->addLayout(grid);
    } else {
        for (const auto& entry : m_model->matchingProjects()) {
            auto* row = new ProjectRow(entry, m_model->isCurrent(entry), m_content);
            connectItem(row);
            m_contentLayout->addWidget(row);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    m_contentLayout->addStretch(1);
}

// Passes the auto-clear note for the present setting and the one for the opposite setting, both
// for the same total. clearPreview() gets no cutoff here, so the size shown does not depend on the
// age picked in the popover.
void RecordingsSidebar::updateFooter()
{
    RecordingLibrary& library = m_model->library();
    const qint64 total = library.totalBytes();
    m_footer->present(total, RecordingLibrary::limitBytes, LibraryText::autoClearNote(library.autoClear(), total),
        LibraryText::autoClearNote(!library.autoClear(), total), library.autoClear(), library.clearPreview().bytes);
}

// visibleRegion() is clipped by the viewport, so a thumbnail still showing a strip at the edge
// keeps working and just those fully outside are told to leave.
void RecordingsSidebar::followScroll()
{
    // A thumbnail that scrolled out of view stops its work; one that comes back asks again when it paints.
    for (LibraryItem* item : items())
        if (item->thumbnail()->visibleRegion().isEmpty())
            item->thumbnail()->leaveView();
}

void RecordingsSidebar::chooseMedia()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Add Media");
    panel.message = QStringLiteral("Videos open as projects of their own; images and sound go on this project's "
                                   "timeline.");
    panel.folder = PanelFolders::videos();
    panel.filters = LibrarySidebarModel::chooserFilters();
    panel.multiple = true;
    // The answer may come after this sidebar is gone, so the callback checks the pointer. A
    // cancelled panel gives no list and nothing is received.
    const QPointer<RecordingsSidebar> self(this);
    Prompter::current().chooseFiles(window(), panel, [self](std::optional<QStringList> files) {
        if (self && files)
            self->m_model->receive(*files);
    });
}

void RecordingsSidebar::showClearPopover()
{
    // One popover at a time: while m_popover is set, another press of the button does nothing.
    if (m_popover)
        return;
    auto* popover = new RecordingClearPopover(m_model->library(), this);
    connect(popover, &RecordingClearPopover::dismissed, popover, &QWidget::close);
    m_popover = popover;
    m_footer->presentPopover(popover);
}

// Runs on later shows as well as the first, so a panel that was hidden asks the library to reload
// when it comes back.
void RecordingsSidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->library().reload();
}

// A drag that is not accepted here gets no further move or drop events. The action is set to copy
// explicitly, since the one proposed by the source may be a move.
void RecordingsSidebar::dragEnterEvent(QDragEnterEvent* event)
{
    if (localFiles(event).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_dropZone->setTargeted(true);
}

// Each move event brings its own proposed action, so copy has to be set again. The highlight is
// left alone, having been set on entry.
void RecordingsSidebar::dragMoveEvent(QDragMoveEvent* event)
{
    if (localFiles(event).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void RecordingsSidebar::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropZone->setTargeted(false);
}

void RecordingsSidebar::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight is removed here too, before the
    // early return.
    m_dropZone->setTargeted(false);
    const QStringList files = localFiles(event);
    if (files.isEmpty())
        return;
    // Always a copy: the user's files stay where they are, whatever the source offered.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const QPointer<RecordingsSidebar> self(this);
    // Waits for the next turn of the event loop, so the drop is answered before the model starts
    // on the files. The paths are captured by value because the event and its data do not outlast
    // this handler.
    QTimer::singleShot(0, this, [self, files] {
        if (self)
            self->m_model->receive(files);
    });
}

// Escape in the search field is consumed, so it cancels the search and goes no further. Focus
// changes are just noted and still reach the field. Hiding counts as losing focus, which covers
// the field being hidden by updateHeader() when the search ends.
bool RecordingsSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_model->cancelSearch();
            return true;
        }
        if (event->type() == QEvent::FocusIn)
            m_model->setSearchFocused(true);
        else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
            m_model->setSearchFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrin
