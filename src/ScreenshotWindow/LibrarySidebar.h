#pragma once

#include "ScreenshotWindow/ScreenshotSidebarModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

class LibraryDropZone;
class LibraryFooter;
class LibraryGrid;
class ScreenshotClearPopover;
class ScreenshotWorkspace;
class StorageMeter;
class ToggleSwitch;

// The screenshot library column of the screenshots window (256 points wide, hosted by the editor view). Top to
// bottom: the header ("Library", the search button, the import button, and the search field while a search is
// open), the Raw / Exports tab buttons with the whole lists' counts, the drop zone, the legend of the source
// badges (Raw tab only), the scrolling grid area of the tab shown, a divider and the footer (the storage meter
// against 1 GB, the auto-clear switch with its note, and "Clear history" with what clearing everything would
// free, which opens the clear-history popover).
//
// The search field takes Escape itself while it has the focus: it closes the search and empties it, and nothing
// else in the window sees the key. The whole column takes drags of local files and imports them into the library
// (the Raw tab then shows when any was added); the import button and a click on the drop zone ask for files
// through the Prompter. The tab is kept in the settings file. The workspace and its library must outlive the
// sidebar; main thread.
class LibrarySidebar : public QWidget {
    Q_OBJECT

public:
    using Tab = ScreenshotSidebarModel::Tab;
    static constexpr const char* kChooseMessage = "Choose images to add to the library.";
    // The space left and right of the grids in the scrolling area (and under them).
    static constexpr int kContentMargin = 14;

    LibrarySidebar(ScreenshotWorkspace& workspace, const QString& settingsFile, QWidget* parent = nullptr);
    ~LibrarySidebar() override;

    ScreenshotSidebarModel& model() const { return *m_model; }
    ScreenshotWorkspace& workspace() const { return m_workspace; }

    // Where each tab's grid goes: the area shown while its tab is chosen, inside the scrolling area; the sidebar
    // owns what is put there. Each holds its tab's LibraryGrid from the start, under the sidebar's search.
    QWidget* gridArea(Tab tab) const;
    void setGrid(Tab tab, QWidget* grid);
    LibraryGrid* grid(Tab tab) const;
    QScrollArea* scrollArea() const { return m_scroll; }

    // Closes the search (emptying it) and the popover: the host hid the column, and its view state starts afresh
    // when it shows again. The tab stays.
    void forgetViewState();

    // True while the search field holds the keyboard focus; false whenever it is hidden.
    bool isTyping() const { return m_typing; }

    // The parts, for the tests and the host.
    QToolButton* searchButton() const { return m_searchButton; }
    QToolButton* importButton() const { return m_importButton; }
    QLineEdit* searchField() const { return m_search; }
    QWidget* tabs() const;
    // A tab button's rectangle in tabs()'s coordinates.
    QRect tabRect(Tab tab) const;
    QString tabTitle(Tab tab) const;
    LibraryDropZone* dropZone() const { return m_dropZone; }
    QWidget* legend() const { return m_legend; }
    StorageMeter* storage() const;
    QLabel* autoClearNote() const;
    ToggleSwitch* autoClearSwitch() const;
    QPushButton* clearButton() const;
    // What clearing everything of any age would free, as the clear button shows it.
    QString clearSizeText() const;
    // The clear-history popover while it shows.
    ScreenshotClearPopover* clearPopover() const;

    void chooseFiles();
    void showClearPopover();

signals:
    void typingChanged(bool typing);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Tabs;

    void followSearch();
    void followTab();
    void updateFooter();
    void setTyping(bool typing);

    ScreenshotWorkspace& m_workspace;
    std::unique_ptr<ScreenshotSidebarModel> m_model;
    QToolButton* m_searchButton;
    QToolButton* m_importButton;
    QLineEdit* m_search;
    Tabs* m_tabs;
    LibraryDropZone* m_dropZone;
    QWidget* m_legend;
    QScrollArea* m_scroll;
    QWidget* m_rawArea;
    QWidget* m_exportsArea;
    LibraryGrid* m_rawGrid = nullptr;
    LibraryGrid* m_exportsGrid = nullptr;
    LibraryFooter* m_footer;
    QPointer<ScreenshotClearPopover> m_popover;
    bool m_typing = false;
};

} // namespace tavrin
