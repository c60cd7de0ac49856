#pragma once

#include <QToolButton>
#include <QWidget>

#include <functional>

namespace tavrin {

// The split New button: its main part starts a capture of the primary kind (a red dot before "New" for a recording,
// the viewfinder for a screenshot); its chevron opens "New Screen Recording", "New Screenshot" and "Import…".
// 32 points high on a rounded rectangle of the text colour at 7 %. The recordings editors and the screenshots
// window carry one in their title bars.
class NewMenuButton : public QWidget {
    Q_OBJECT

public:
    NewMenuButton(bool screenshot, std::function<void(bool screenshot)> newCapture, std::function<void()> importFile,
        QWidget* parent = nullptr);

    QToolButton* mainPart() const { return m_main; }
    QToolButton* menuPart() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_main;
    QToolButton* m_menu;
};

} // namespace tavrin
