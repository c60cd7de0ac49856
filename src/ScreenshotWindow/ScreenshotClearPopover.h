#pragma once

#include "Library/LibraryText.h"
#include "Screenshots/ScreenshotLibrary.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tavrin {

// The clear-history popover of the screenshot library: the user ticks raw screenshots and/or exports, picks a
// minimum age and sees what that frees before clearing. Every popover starts with raw screenshots ticked,
// exports unticked and any age. The option rows show the counts and bytes of both kinds for the age; the clear
// button ("Clear · free 1.2 MB") the ticked ones, disabled while they remove nothing. Clear runs the library's
// clear with the cutoff taken at that moment, then dismisses; Cancel and Escape only dismiss. While a canvas is
// open a note says its contents are kept (the library never clears them). Everything is read again whenever the
// library or a choice changes. The library must outlive the popover; main thread.
class ScreenshotClearPopover : public QWidget {
    Q_OBJECT

public:
    explicit ScreenshotClearPopover(ScreenshotLibrary& library, QWidget* parent = nullptr);

    bool includesRaw() const;
    void setIncludesRaw(bool on);
    bool includesExports() const;
    void setIncludesExports(bool on);
    ClearAge age() const { return m_age; }
    void setAge(ClearAge age);

    // The parts, for the tests.
    QWidget* rawRow() const { return m_rawRow; }
    QWidget* exportsRow() const { return m_exportsRow; }
    QString rawDetail() const;
    QString rawBytes() const;
    QString exportsDetail() const;
    QString exportsBytes() const;
    QComboBox* ageChoice() const { return m_ages; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The note about the open canvas; hidden without one.
    QLabel* canvasNote() const { return m_canvasNote; }

    // "1 item", "2 items", "0 items", then the rest of the row's detail.
    static QString countText(int count, const QString& rest);

signals:
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* option(QCheckBox*& box, const QString& title, QLabel*& detail, QLabel*& bytes);
    void refresh();
    void clear();

    ScreenshotLibrary& m_library;
    ClearAge m_age = ClearAge::any;
    QWidget* m_rawRow;
    QCheckBox* m_raw;
    QLabel* m_rawDetail;
    QLabel* m_rawBytes;
    QWidget* m_exportsRow;
    QCheckBox* m_exports;
    QLabel* m_exportsDetail;
    QLabel* m_exportsBytes;
    QComboBox* m_ages;
    QPushButton* m_cancel;
    QPushButton* m_clear;
    QLabel* m_canvasNote;
};

} // namespace tavrin
