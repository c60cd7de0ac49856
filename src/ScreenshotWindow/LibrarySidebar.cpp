/*
 * Lays out the library column and keeps its widgets in step with a ScreenshotSidebarModel and the
 * ScreenshotLibrary behind it. User actions mostly go into the model or the library, and the
 * signals that come back run followSearch, followTab and updateFooter, which read the current
 * state afresh and push it into the widgets. Files come in through a file panel or a drop; both
 * imports run in a later callback, so they hold guarded pointers rather than relying on the
 * sidebar still being there. Keyboard focus in the search field is tracked by an event filter and
 * published through setTyping.
 */
#include "ScreenshotWindow/LibrarySidebar.h"

#include "Controls/DropFeedback.h"
#include "Controls/GrooveCachedScrollBar.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Library/LibraryDropZone.h"
#include "Library/LibraryFooter.h"
#include "Library/LibraryHeader.h"
#include "Library/LibraryText.h"
#include "ScreenshotWindow/ImportRefusals.h"
#include "ScreenshotWindow/LibraryGrid.h"
#include "ScreenshotWindow/ScreenshotClearPopover.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Screenshots/ThumbnailCache.h"
#include "Shell/Prompter.h"

#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Works on its own copy, so the caller's colour is untouched. The alpha replaces the one the
// colour had; it is not multiplied with it.
QColor faded(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Starts from the widget's own palette so that its other roles stay as they were. Labels draw
// their text with WindowText, buttons with ButtonText.
void colour(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, double pixels, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    auto* result = new QLabel(text, parent);
    result->setFont(lookFont(pixels, weight));
    return result;
}

// One source of the legend: its symbol, then its title.
QWidget* legendLabel(ImageSource source, QWidget* parent)
{
    const QColor secondary = Palette::current().secondaryText;
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* symbol = new QLabel(widget);
    symbol->setPixmap(
        Icons::tinted(ScreenshotSidebarModel::sourceSymbol(source), secondary, 11, widget->devicePixelRatioF()));
    row->addWidget(symbol);
    QLabel* title = label(ScreenshotSidebarModel::sourceTitle(source), 10.5, widget);
    colour(title, secondary);
    row->addWidget(title);
    return widget;
}

} // namespace

// The two tab buttons sharing one rounded track; a click anywhere on a button picks its tab.
class LibrarySidebar::Tabs : public QWidget {
public:
    Tabs(ScreenshotSidebarModel& model, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Library tabs"));
    }

    // The 3s are the track's rim above and below a tab, the 5s the space around its text: a 15
    // pixel font height gives 31. The height is binding through the Fixed policy, while 228 (the
    // column's 256 less 14 on each side) is only a preference.
    QSize sizeHint() const override { return { 228, 3 + 5 + QFontMetrics(titleFont()).height() + 5 + 3 }; }

    // Painting and clicking both use these rectangles, so they cannot drift apart. At a width of
    // 228, inner is 220 and each tab gets 110: Raw starts at 3, Exports at 115 after the gap of 2,
    // ending 3 short of the right edge. At 229 the odd pixel goes to Exports, which becomes 111
    // wide.
    QRect tabRect(Tab tab) const
    {
        const int inner = width() - 6 - 2;
        const int half = inner / 2;
        return tab == Tab::raw ? QRect(3, 3, half, height() - 6) : QRect(3 + half + 2, 3, inner - half, height() - 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Palette palette = Palette::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(track, faded(palette.text, 0.06));
        painter.setFont(titleFont());
        for (Tab tab : { Tab::raw, Tab::exports }) {
            const QRect box = tabRect(tab);
            const bool chosen = m_model.tab() == tab;
            if (chosen) {
                QPainterPath back;
                back.addRoundedRect(QRectF(box), 6, 6);
                painter.fillPath(back, faded(palette.text, 0.14));
            }
            painter.setPen(chosen ? palette.text : palette.secondaryText);
            // The title is asked for at each paint, so a plain update() is enough when a count
            // changes.
            painter.drawText(box, Qt::AlignCenter, m_model.tabTitle(tab));
        }
    }

    // The tab is picked on release, and only if the pointer is then inside a tab. A release on the
    // rim, in the gap between the tabs or outside the widget changes nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        for (Tab tab : { Tab::raw, Tab::exports })
            if (tabRect(tab).contains(event->position().toPoint()))
                m_model.setTab(tab);
    }

private:
    static QFont titleFont() { return lookFont(12, QFont::DemiBold); }

    ScreenshotSidebarModel& m_model;
};

LibrarySidebar::LibrarySidebar(ScreenshotWorkspace& workspace, const QString& settingsFile, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_model(std::make_unique<ScreenshotSidebarModel>(workspace.library(), settingsFile))
{
    setObjectName(QStringLiteral("librarySidebar"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    const Palette palette = Palette::current();
    QPalette background = this->palette();
    background.setColor(QPalette::Window, palette.background);
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new LibraryHeader(QStringLiteral("Import images into the library"), this);
    m_searchButton = header->searchButton();
    m_importButton = header->importButton();
    m_search = header->searchField();
    // The filter is how the sidebar sees the field's Escape key and its focus changes without
    // subclassing it.
    m_search->installEventFilter(this);
    connect(m_searchButton, &QToolButton::clicked, this, [this] { m_model->setSearching(!m_model->searching()); });
    connect(m_importButton, &QToolButton::clicked, this, &LibrarySidebar::chooseFiles);
    // textEdited reports only what the user types, not setText, so followSearch can write the
    // query into the field without it coming back here as a new edit.
    connect(m_search, &QLineEdit::textEdited, m_model.get(), &ScreenshotSidebarModel::setQuery);
    column->addWidget(header);

    // The tabs, the drop zone and the legend.
    m_tabs = new Tabs(*m_model, this);
    auto* tabsRow = new QHBoxLayout;
    tabsRow->setContentsMargins(14, 0, 14, 0);
    tabsRow->addWidget(m_tabs);
    column->addLayout(tabsRow);
    m_dropZone
        = new LibraryDropZone(QStringLiteral("Drop images here"), QStringLiteral("or click to choose files"), this);
    connect(m_dropZone, &LibraryDropZone::chooseRequested, this, &LibrarySidebar::chooseFiles);
    auto* dropRow = new QHBoxLayout;
    dropRow->setContentsMargins(14, 10, 14, 4);
    dropRow->addWidget(m_dropZone);
    column->addLayout(dropRow);
    m_legend = new QWidget(this);
    auto* legendRow = new QHBoxLayout(m_legend);
    legendRow->setContentsMargins(14, 8, 14, 2);
    legendRow->setSpacing(12);
    for (ImageSource source : { ImageSource::captured, ImageSource::imported, ImageSource::pasted })
        legendRow->addWidget(legendLabel(source, m_legend));
    legendRow->addStretch();
    column->addWidget(m_legend);

    // The grid area of each tab, in one scrolling column.
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thousand screenshots make a tall list: its scroll bar copies its groove rather than filling it again on
    // every page.
    m_scroll->setVerticalScrollBar(new GrooveCachedScrollBar(Qt::Vertical));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(kContentMargin, 0, kContentMargin, kContentMargin);
    contentColumn->setSpacing(8);
    // Going through the addresses of the two members builds both areas alike. Each needs its
    // layout from the start, because setGrid adds to it.
    for (QWidget** area : { &m_rawArea, &m_exportsArea }) {
        *area = new QWidget(content);
        auto* areaColumn = new QVBoxLayout(*area);
        areaColumn->setContentsMargins(0, 0, 0, 0);
        areaColumn->setSpacing(0);
        contentColumn->addWidget(*area);
    }
    // The stretch takes up the spare height, so a short grid stays at the top.
    contentColumn->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    // A plain QWidget paints nothing by itself; with the background filled, its Window colour
    // becomes the line.
    divider->setAutoFillBackground(true);
    QPalette hairline = divider->palette();
    hairline.setColor(QPalette::Window, palette.separator);
    divider->setPalette(hairline);
    column->addWidget(divider);

    m_footer = new LibraryFooter(QStringLiteral("Screenshots"), this);
    connect(m_footer, &LibraryFooter::autoClearToggled, this, [this](bool on) {
        // A toggle that already agrees with the library is dropped, so a switch position set by
        // updateFooter cannot travel back as a new change.
        if (on != m_model->library().autoClear())
            m_model->library().setAutoClear(on);
    });
    connect(m_footer, &LibraryFooter::clearRequested, this, &LibrarySidebar::showClearPopover);
    column->addWidget(m_footer);

    ScreenshotLibrary& library = m_model->library();
    // These signals share one signature, which is what lets their pointers stand in one list.
    // Whatever updateFooter starts to read from the library needs its change signal added here.
    for (const auto signal : { &ScreenshotLibrary::rawChanged, &ScreenshotLibrary::canvasesChanged,
             &ScreenshotLibrary::unlistedBytesChanged, &ScreenshotLibrary::autoClearChanged,
             &ScreenshotLibrary::protectedItemsChanged, &ScreenshotLibrary::protectedCanvasChanged })
        connect(&library, signal, this, &LibrarySidebar::updateFooter);
    // qOverload<>() selects the update() without arguments among QWidget's overloads. The repaint
    // fetches the titles again.
    for (const auto signal : { &ScreenshotLibrary::rawChanged, &ScreenshotLibrary::canvasesChanged })
        connect(&library, signal, m_tabs, qOverload<>(&QWidget::update));
    // One grid a tab, both following the search.
    m_rawGrid = new LibraryGrid(LibraryGrid::Kind::raw, m_workspace, ThumbnailCache::shared());
    m_rawGrid->setObjectName(QStringLiteral("rawGrid"));
    // The areas must exist by now, since setGrid puts the grid straight into its tab's area.
    setGrid(Tab::raw, m_rawGrid);
    m_exportsGrid = new LibraryGrid(LibraryGrid::Kind::exports, m_workspace, ThumbnailCache::shared());
    m_exportsGrid->setObjectName(QStringLiteral("exportsGrid"));
    setGrid(Tab::exports, m_exportsGrid);

    connect(m_model.get(), &ScreenshotSidebarModel::searchChanged, this, &LibrarySidebar::followSearch);
    connect(m_model.get(), &ScreenshotSidebarModel::tabChanged, this, &LibrarySidebar::followTab);
    // The connections report later changes only, so the starting state is applied by hand. This
    // comes after both grids are made, because followSearch uses them.
    followTab();
    followSearch();
    updateFooter();
}

LibraryGrid* LibrarySidebar::grid(Tab tab) const
{
    return tab == Tab::raw ? m_rawGrid : m_exportsGrid;
}

LibrarySidebar::~LibrarySidebar()
{
    // The field leaving the screen with the sidebar no longer has the focus.
    setTyping(false);
}

QWidget* LibrarySidebar::gridArea(Tab tab) const
{
    return tab == Tab::raw ? m_rawArea : m_exportsArea;
}

// Adds to the area without replacing anything: a widget put there earlier stays above the new one,
// and grid() goes on returning the LibraryGrid made in the constructor.
void LibrarySidebar::setGrid(Tab tab, QWidget* grid)
{
    QWidget* area = gridArea(tab);
    grid->setParent(area);
    area->layout()->addWidget(grid);
}

QWidget* LibrarySidebar::tabs() const
{
    return m_tabs;
}

QRect LibrarySidebar::tabRect(Tab tab) const
{
    return m_tabs->tabRect(tab);
}

QString LibrarySidebar::tabTitle(Tab tab) const
{
    return m_model->tabTitle(tab);
}

StorageMeter* LibrarySidebar::storage() const
{
    return m_footer->storage();
}

QLabel* LibrarySidebar::autoClearNote() const
{
    return m_footer->autoClearNote();
}

ToggleSwitch* LibrarySidebar::autoClearSwitch() const
{
    return m_footer->autoClearSwitch();
}

QPushButton* LibrarySidebar::clearButton() const
{
    return m_footer->clearButton();
}

QString LibrarySidebar::clearSizeText() const
{
    return m_footer->clearSizeText();
}

ScreenshotClearPopover* LibrarySidebar::clearPopover() const
{
    return m_popover;
}

void LibrarySidebar::forgetViewState()
{
    m_model->setSearching(false);
    if (m_popover)
        m_popover->close();
    // Cleared here directly, so that the highlight does not depend on a drag leave event reaching
    // a column that has been hidden.
    m_dropZone->setTargeted(false);
}

// Runs for a changed query as well as for opening and closing the search. Both grids get the
// query, including the one whose tab is not shown, so switching tabs needs no further filtering
// step.
void LibrarySidebar::followSearch()
{
    const QString needle = ScreenshotSidebarModel::needle(m_model->query());
    for (LibraryGrid* grid : { m_rawGrid, m_exportsGrid }) {
        if (needle.isEmpty())
            grid->setSearch(m_model->query());
        else
            grid->setSearch(
                m_model->query(),
                [needle](const ScreenshotItem& item) { return ScreenshotSidebarModel::matches(item, needle); },
                [needle](const CanvasEntry& entry) { return ScreenshotSidebarModel::matches(entry, needle); });
    }
    const bool searching = m_model->searching();
    // setText moves the cursor to the end, so writing back an unchanged text would make the cursor
    // jump while the user types in the middle of a word.
    if (m_search->text() != m_model->query())
        m_search->setText(m_model->query());
    // isVisibleTo ignores whether the sidebar itself is on screen. With isVisible, a search closed
    // while the column is hidden would look already closed, and the field would return with the
    // column. Returning here also keeps each keystroke from setting the focus again.
    if (searching == m_search->isVisibleTo(this))
        return;
    m_search->setVisible(searching);
    if (searching)
        m_search->setFocus(Qt::OtherFocusReason);
    else
        setTyping(false);
}

// Shows exactly one of the two areas. The other is hidden, not destroyed, so its grid lives on
// with its contents.
void LibrarySidebar::followTab()
{
    const bool raw = m_model->tab() == Tab::raw;
    m_legend->setVisible(raw);
    m_rawArea->setVisible(raw);
    m_exportsArea->setVisible(!raw);
    m_tabs->update();
}

// The meter and the notes use the total of raw and canvas bytes, while the last figure comes from
// a clear preview of both kinds with no age limit. The note is built twice, for the switch as it
// stands and for its opposite.
void LibrarySidebar::updateFooter()
{
    ScreenshotLibrary& library = m_model->library();
    const qint64 total = library.rawBytes() + library.canvasBytes();
    const ScreenshotLibrary::ClearPreview everything = library.clearPreview(true, true, std::nullopt);
    m_footer->present(total, ScreenshotLibrary::limitBytes,
        ScreenshotSidebarModel::autoClearNote(library.autoClear(), total),
        ScreenshotSidebarModel::autoClearNote(!library.autoClear(), total), library.autoClear(),
        everything.rawByteCount + everything.exportByteCount);
}

// Emits on a real change only, so a focus loss followed by a hide gives one signal. The member is
// set first, so a listener that asks isTyping() gets the new value.
void LibrarySidebar::setTyping(bool typing)
{
    if (m_typing == typing)
        return;
    m_typing = typing;
    emit typingChanged(typing);
}

void LibrarySidebar::chooseFiles()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Add to Library");
    panel.message = QString::fromLatin1(kChooseMessage);
    panel.filters = { ScreenshotEditorModel::imageFilter() };
    panel.multiple = true;
    const QPointer<ScreenshotSidebarModel> model(m_model.get());
    const QPointer<QWidget> self(this);
    Prompter::current().chooseFiles(window(), panel, [model, self](const std::optional<QStringList>& files) {
        // No value means that nothing was chosen. The sidebar owns the model, so an answer that
        // arrives after the sidebar has gone imports nothing, unlike a drop.
        if (model && files)
            ImportRefusals::tell(self ? self->window() : nullptr, model->importChosen(*files));
    });
}

// Asking again while a popover exists does nothing. The QPointer turns null by itself once the
// popover is destroyed, and only then can another be made.
void LibrarySidebar::showClearPopover()
{
    if (m_popover)
        return;
    auto* popover = new ScreenshotClearPopover(m_model->library(), this);
    connect(popover, &ScreenshotClearPopover::dismissed, popover, &QWidget::close);
    m_popover = popover;
    m_footer->presentPopover(popover);
}

void LibrarySidebar::dragEnterEvent(QDragEnterEvent* event)
{
    // Without local files the event is left unaccepted, so the zone is not highlighted and the
    // drag is not taken.
    if (DroppedFile::paths(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_dropZone->setTargeted(true);
}

void LibrarySidebar::dragMoveEvent(QDragMoveEvent* event)
{
    if (DroppedFile::paths(event->mimeData()).isEmpty())
        return;
    // The action is set again for every move, since the drag's source goes by the latest answer.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LibrarySidebar::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropZone->setTargeted(false);
}

void LibrarySidebar::dropEvent(QDropEvent* event)
{
    // Comes before the early return: a drop is not followed by a leave event, so the highlight
    // would otherwise stay on.
    m_dropZone->setTargeted(false);
    const QStringList files = DroppedFile::paths(event->mimeData());
    if (files.isEmpty())
        return;
    // Always a copy: the user's files stay where they are. The import runs after the drop has returned, and
    // also when the sidebar has gone meanwhile.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    ScreenshotLibrary* library = &m_model->library();
    const QPointer<ScreenshotSidebarModel> model(m_model.get());
    const QPointer<QWidget> self(this);
    // The library is the timer's context, so the call is dropped if the library is destroyed
    // first. The settings path is copied now because the model may be gone by then; in that case
    // the model pointer is null and the refusals are told without a parent window.
    QTimer::singleShot(0, library, [library, settings = m_model->settingsFile(), model, self, files] {
        ImportRefusals::tell(
            self ? self->window() : nullptr, ScreenshotSidebarModel::importDropped(*library, settings, model, files));
    });
}

bool LibrarySidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        // The cast holds only for key events, so this may be called only in the ShortcutOverride
        // and KeyPress cases.
        const auto isEscape = [event] { return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape; };
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claimed here, so that no shortcut of the window (the editor's Cancel) takes the key.
            if (isEscape()) {
                // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which
                // the next case turns into closing the search.
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (isEscape()) {
                m_model->setSearching(false);
                return true;
            }
            break;
        case QEvent::FocusIn:
            // Focus events are only observed: they go on to the field, which needs them for its
            // cursor.
            setTyping(true);
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            setTyping(false);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrin
