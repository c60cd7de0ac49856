#pragma once

#include "Export/ClipImport.h"

#include <QDialog>
#include <QPointF>
#include <QUrl>
#include <QUuid>

class QPushButton;

namespace tavrin {

// A supported file dropped on the editor's preview, waiting for the user to say what becomes of it.
struct PendingDrop {
    QUuid id = QUuid::createUuid();
    QUrl url;
    ClipImport::Summary summary;
    // Where it was dropped, as fractions of the preview's width and height from its top-left, each within 0…1.
    QPointF location { 0.5, 0.5 };
};

enum class DropChoice { add, openNew };

// The window-modal question asked about a dropped file: add it to this project (a video plays after the
// recording, an image is placed where it was dropped) or open it on its own. Two cards select the answer (also
// the keys 1 and 2, without confirming); Return confirms with chosen(), Escape and "Cancel" reject. The first
// card's picture shows the recording and the clip on one bar, scaled to their sum. Main thread only.
class DropChoiceDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;

    // canOpenNew: whether this file can be opened on its own here; the second card is disabled otherwise.
    DropChoiceDialog(PendingDrop drop, double recordingLength, bool canOpenNew = true, QWidget* parent = nullptr);

    const PendingDrop& drop() const { return m_drop; }
    DropChoice choice() const { return m_choice; }
    void setChoice(DropChoice choice);
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* card(DropChoice choice) const;

    // The card's texts for a kind of file.
    struct CardText {
        QString symbol;
        QString title;
        QString detail;
        QString caption;
    };
    static CardText cardText(
        DropChoice choice, ClipImport::Kind kind, double recordingLength = 0, double clipLength = 0);
    // The question in the header: What should we do with “name”?
    static QString question(const QString& name);
    // A picture's caption as its lines for a width: broken at spaces, never cut short.
    static QStringList captionLines(const QString& caption, double width);
    // The lines the card of that choice shows under its picture.
    QStringList shownCaption(DropChoice choice) const;
    // The width of the recording's segment on the first card's bar: the recording's share of recording + clip
    // (a picture adds nothing), the sum never below 0.01.
    static double recordingWidth(double barWidth, double recordingLength, double clipLength);

signals:
    void chosen(DropChoice choice);

private:
    class Card;
    void updateChoice();

    PendingDrop m_drop;
    DropChoice m_choice = DropChoice::add;
    Card* m_add;
    Card* m_openNew;
    QPushButton* m_primary;
    QPushButton* m_cancel;
};

} // namespace tavrin
