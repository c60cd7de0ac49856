#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace tavrin {

// What the editor shows in place of the preview while the project has no clip: a dashed outline around "This
// project is empty", how to fill it, and three buttons (a new screen recording, a new screenshot, an import),
// with their keys below. It is drawn on the dark preview area, so its texts are white.
class EmptyProjectView : public QWidget {
    Q_OBJECT

public:
    EmptyProjectView(std::function<void()> newRecording, std::function<void()> newScreenshot,
        std::function<void()> importFile, QWidget* parent = nullptr);

    QList<QPushButton*> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPushButton*> m_buttons;
};

} // namespace tavrin
