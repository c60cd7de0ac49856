#pragma once

#include <QWidget>

class QPushButton;

namespace tavrin {

class EditorNotices;

// The notice of an editor window as a capsule over the bottom edge of the preview: the style's symbol (a
// spinner for progress, a green check mark for a success, a yellow warning triangle for an error, none for an
// undo notice), the title and the detail under it, and the style's button: "Cancel" on progress that can be
// cancelled, "OK" on an error, "Undo Ctrl+Z" on an undo notice while its step is still the newest. Hidden while
// no notice is shown. Main thread only; the notices must outlive the view.
class EditorNoticeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 52;
    static constexpr int kMaximumWidth = 520;

    explicit EditorNoticeView(EditorNotices* notices, QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    QRectF textRect() const;

    EditorNotices* m_notices;
    QPushButton* m_button;
    int m_spin = 0; // the spinner's step
};

} // namespace tavrin
