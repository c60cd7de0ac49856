#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavrin {

// The panel the stage shows while the canvas holds no visible picture: a symbol, two lines and three ways to
// start (capture an area, paste, choose images), on a dark rounded plate. The lines wrap where the stage is narrower
// than they are (fitWithin).
class StageEmptyState : public QWidget {
    Q_OBJECT

public:
    explicit StageEmptyState(QWidget* parent = nullptr);

    // The panel's size where it may be at most that wide: its lines whole on one line each where they fit, else
    // wrapped to that width (never narrower than its buttons' row), as tall as the wrapped lines take.
    QSize fitWithin(int most);

    // Which of the ways can act now; a button that cannot is shown disabled.
    void setCaptureEnabled(bool enabled);
    void setPasteEnabled(bool enabled);

    QPushButton* captureButton() const { return m_capture; }
    QPushButton* pasteButton() const { return m_paste; }
    QPushButton* chooseButton() const { return m_choose; }

signals:
    void captureArea();
    void paste();
    void chooseImages();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_capture = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_choose = nullptr;
    QLabel* m_lines[2] {};
};

// The crop controls over the canvas stage in crop mode: what to do, Reset (while a picture is selected) and Done,
// on a dark capsule.
class StageCropBar : public QWidget {
    Q_OBJECT

public:
    explicit StageCropBar(QWidget* parent = nullptr);

    // The label's text and whether Reset is offered.
    void present(const QString& label, bool canReset);

    QLabel* label() const { return m_label; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* doneButton() const { return m_done; }

signals:
    void reset();
    void done();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace tavrin
