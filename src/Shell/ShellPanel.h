#pragma once

#include <QWidget>

class QPushButton;
class QLabel;

namespace tavrin {

struct FileMenuHooks;

// The entry point of the application's own windows until the capture bar and the tray panel's content exist:
// a small dark panel with the recorder's main commands. It is the tray icon's popup panel where a tray host
// runs (frameless, closes when it loses the focus), and a window of its own where none runs, so Tavrin is
// usable on any desktop. Main thread.
class ShellPanel : public QWidget {
    Q_OBJECT

public:
    enum class Kind { popup, window };

    explicit ShellPanel(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The record button reads "Stop Recording" while a recording runs; busy disables it (counting down,
    // starting, finishing).
    void setRecorderState(bool recording, bool busy);
    // A line under the buttons (the last error), hidden when empty.
    void setMessage(const QString& message);
    // The window kind's menu bar with the File menu (the popup has none: the tray menu holds it).
    void setFileMenu(const FileMenuHooks& hooks);

    // Shows the popup under (or above) anchor, a rectangle in global coordinates, inside its screen.
    void popUpAt(const QRect& anchor);

signals:
    void recordRequested();
    void stopRequested();
    void openRequested();
    void quitRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Kind m_kind;
    bool m_recording = false;
    QPushButton* m_record;
    QLabel* m_message;
};

} // namespace tavrin
