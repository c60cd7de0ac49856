#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace tavrin {

// The dashed invitation box of a library sidebar: a symbol, an emphasised title and a smaller action line. It
// only draws; the holding sidebar receives the drops anywhere on itself and says whether a drag is over it.
// While targeted the symbol, title and 2 px dashed border take the accent colour over a 12 % accent tint; idle
// it is a 1 px dashed border in the secondary colour. The change eases out over 0.15 s. A click anywhere on
// it emits chooseRequested.
class LibraryDropZone : public QWidget {
    Q_OBJECT

public:
    LibraryDropZone(QString title, QString action, QWidget* parent = nullptr);

    void setTargeted(bool targeted);
    bool isTargeted() const { return m_targeted; }
    // How far the look has eased towards targeted: 0 idle, 1 targeted.
    double progress() const { return m_progress; }
    QSize sizeHint() const override;

signals:
    void chooseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_title;
    QString m_action;
    bool m_targeted = false;
    double m_progress = 0; // 0 idle … 1 targeted
    QVariantAnimation* m_animation;
};

} // namespace tavrin
