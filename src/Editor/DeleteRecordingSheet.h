#pragma once

#include "Editor/RecordingDeletion.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavrin {

// The window-modal confirmation before the recording at the base of a project is deleted: a red trash tile,
// "Delete this recording?" and what goes with it (the explanation's bold runs shown bold), then "Cancel"
// (Escape) and the red "Delete" (Return). Delete emits confirmed(); either button closes the sheet.
class DeleteRecordingSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 420;

    explicit DeleteRecordingSheet(const RecordingDeletion& deletion, QWidget* parent = nullptr);

    QLabel* explanationLabel() const { return m_explanation; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The explanation as rich text: its Markdown read by QTextDocument (plain text should that fail).
    static QString explanationHtml(const RecordingDeletion& deletion);

signals:
    void confirmed();

private:
    QLabel* m_explanation;
    QPushButton* m_delete;
    QPushButton* m_cancel;
};

} // namespace tavrin
