#pragma once

#include "Library/LibrarySidebarModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavrin {

class LibraryDropZone;
class LibraryFooter;
class LibraryItem;
class LibraryTabs;
class RecordingClearPopover;
class StorageMeter;
class ToggleSwitch;

// The library pane of an editor window (256 points wide, hosted by the editor): the header ("Library", search,
// import), the Clips / Projects tabs with the whole library's counts, the drop zone, the scrolling list (raw
// clips as a two-column grid of scrubbing tiles, projects as rows), and the footer (storage, the auto-clear
// switch and its note, the "Clear history" button with its popover).
//
// The whole panel takes drags of local files, always as a copy; the files go through
// LibrarySidebarModel::receive once the drop has been accepted. The chooser goes through the Prompter. Failures
// to move clips to the Trash (a clear or an auto-clear) are told in one alert with their count, and for those the
// Trash refused, which, where that Trash is and why: one alert for each failure however many sidebars show the
// library, over the active window among theirs. Showing the panel asks the library to rescan. The library must
// outlive the sidebar; main thread.
class RecordingsSidebar : public QWidget {
    Q_OBJECT

public:
    RecordingsSidebar(RecordingLibrary& library, const QString& current, const QString& settingsFile,
        LibrarySidebarModel::Hooks hooks, QWidget* parent = nullptr);
    ~RecordingsSidebar() override;

    LibrarySidebarModel& model() const { return *m_model; }

    // The parts, for the tests and the editor.
    QLineEdit* searchField() const { return m_search; }
    LibraryDropZone* dropZone() const { return m_dropZone; }
    LibraryTabs* tabs() const { return m_tabs; }
    QPushButton* allClipsButton() const { return m_allClips; }
    QLabel* noteLabel() const { return m_note; }
    QLabel* autoClearNote() const;
    ToggleSwitch* autoClearSwitch() const;
    QPushButton* clearButton() const;
    // The size that clearing the whole history would move to the Trash now, as the button shows it.
    QString clearSizeText() const;
    StorageMeter* storage() const;
    std::vector<LibraryItem*> items() const;
    // The clear-history popover while it shows.
    RecordingClearPopover* clearPopover() const;

    void chooseMedia();
    void showClearPopover();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void updateFooter();
    void updateHeader();
    void followScroll();

    std::unique_ptr<LibrarySidebarModel> m_model;
    QLineEdit* m_search;
    LibraryTabs* m_tabs;
    LibraryDropZone* m_dropZone;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    QLabel* m_heading = nullptr;
    QPushButton* m_allClips = nullptr;
    QLabel* m_note = nullptr;
    LibraryFooter* m_footer;
    QPointer<RecordingClearPopover> m_popover;
    std::vector<LibraryItem*> m_items; // of the list now shown (the content widget owns them)
};

// The two tab buttons of the sidebar on one rounded track; a click picks a tab.
class LibraryTabs : public QWidget {
    Q_OBJECT

public:
    explicit LibraryTabs(LibrarySidebarModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QRect tabRect(LibrarySidebarModel::Tab tab) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LibrarySidebarModel& m_model;
};

} // namespace tavrin
