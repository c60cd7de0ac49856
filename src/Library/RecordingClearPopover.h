#pragma once

#include "Library/LibraryText.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace tavrin {

class RecordingLibrary;

// Moves raw clips of the recordings library to the Trash by age in one step. It shows, live for the chosen age
// (starting at "Any age"), how many clips would go and how much that frees ("2 items · captured and imported",
// "Clear · free 1.2 MB"); Clear is disabled at 0. Clear trashes RecordingLibrary::clearable() for the age's
// cutoff (never a bundle in use), then dismisses; Cancel and Escape dismiss without trashing. Failures are the
// library's to report (trashFailed). The library must outlive the popover; main thread.
class RecordingClearPopover : public QWidget {
    Q_OBJECT

public:
    explicit RecordingClearPopover(RecordingLibrary& library, QWidget* parent = nullptr);

    ClearAge age() const { return m_age; }
    void setAge(ClearAge age);
    QString countText() const;
    QString clearText() const;
    bool canClear() const;
    QPushButton* clearButton() const { return m_clear; }

signals:
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void clear();

    RecordingLibrary& m_library;
    ClearAge m_age = ClearAge::any;
    QLabel* m_count;
    QLabel* m_bytes;
    QComboBox* m_ages;
    QPushButton* m_clear;
};

} // namespace tavrin
