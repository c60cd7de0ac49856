#pragma once

#include "Library/LibraryText.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavrin {

class StorageMeter;
class ToggleSwitch;

// The foot of a library sidebar, top to bottom: the storage meter, "Auto-clear history" with its note (orange
// while it warns) and its switch, and the "Clear history" button with what clearing everything would free. It
// only shows what it is told (present()) and says what the user did (autoClearToggled, clearRequested); the holding
// sidebar owns the library and the popover, which it places with popoverPosition(). Main thread.
class LibraryFooter : public QWidget {
    Q_OBJECT

public:
    explicit LibraryFooter(const QString& storageLabel, QWidget* parent = nullptr);

    // used and limit for the meter, the note, the switch's state (set without a signal) and the clearable bytes.
    // toggledNote is the note the other state of the switch shows: the note keeps room for the taller of the two,
    // so the switch stays where it was clicked when it is toggled.
    void present(qint64 used, qint64 limit, const LibraryText::AutoClearNote& note,
        const LibraryText::AutoClearNote& toggledNote, bool autoClear, qint64 clearable);

    StorageMeter* storage() const { return m_storage; }
    QLabel* autoClearNote() const { return m_note; }
    ToggleSwitch* autoClearSwitch() const { return m_switch; }
    QPushButton* clearButton() const { return m_clear; }
    QString clearSizeText() const;
    // Where a popover of that size goes, in global coordinates: beside the clear button's trailing edge, its foot
    // level with the button's.
    QPoint popoverPosition(QSize size) const;
    // Shows popover as a popup beside the clear button, deleted when it closes.
    void presentPopover(QWidget* popover) const;

signals:
    void autoClearToggled(bool on);
    void clearRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reserveNoteRoom();

    StorageMeter* m_storage;
    QLabel* m_note;
    ToggleSwitch* m_switch;
    QPushButton* m_clear;
    QLabel* m_clearSize;
    QString m_toggledNote;
};

} // namespace tavrin
