#pragma once

#include "Editor/EditorNotices.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QPushButton;
class QShortcut;

namespace tavrin {

class EditorNotices;

// The notice of an editor window as a capsule over the bottom edge of the preview: the style's symbol (a
// spinner for progress, a green check mark for a success, a yellow warning triangle for an error, none for an
// undo notice), the title and the detail under it, and the style's button: "Cancel" on progress that can be
// cancelled, "OK" on an error (Escape in the window as well), "Undo Ctrl+Z" on an undo notice while its step is still
// the newest. It comes in from the bottom edge fading in (0.2 s, easing out) and goes out the same way (easing in),
// except when Undo or OK takes it away at once. Hidden while no notice is shown. Main thread only; the notices must outlive the view.
class EditorNoticeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 52;

    explicit EditorNoticeView(EditorNotices* notices, QWidget* parent = nullptr);

    static constexpr int kMotionMs = 200;

    QPushButton* button() const { return m_button; }
    QSize sizeHint() const override;
    // How far the notice has come in: 0 out of sight below its place, 1 in place.
    double presence() const { return m_presence; }

signals:
    // The presence changed: the stage places the view again.
    void presenceChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void moveTo(double presence, QEasingCurve::Type easing);
    void setPresence(double presence);
    QRectF textRect() const;
    int textLeft() const;

    EditorNotices* m_notices;
    std::optional<EditorNotice> m_shown; // painted, also while it goes out
    QPushButton* m_button;
    QShortcut* m_dismiss; // Escape: the error's OK
    QGraphicsOpacityEffect* m_fade;
    QVariantAnimation m_motion;
    double m_presence = 0;
    int m_spin = 0; // the spinner's step
};

} // namespace tavrin
