#pragma once

#include <QPushButton>

namespace tavrin {

// The capsule button of the permissions checklist: 26 high, the title in 12 px semibold, black on white when
// prominent, white on a faint white fill otherwise; hovering brightens the fill; at 40 % while disabled.
class ChecklistButton : public QPushButton {
    Q_OBJECT

public:
    ChecklistButton(const QString& title, bool prominent, QWidget* parent = nullptr);
    bool prominent() const { return m_prominent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_prominent;
};

} // namespace tavrin
