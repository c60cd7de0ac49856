#pragma once

#include <QAbstractButton>

namespace tavrin {

// A large square button of the tool strip: its symbol above its title, lit in the accent colour while what it
// stands for is on, with its key letter in a small outlined badge in the top trailing corner. 62 × 50 points;
// the whole frame takes clicks and hovering. Main thread only.
class ToolButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kWidth = 62;
    static constexpr int kHeight = 50;

    ToolButton(const QString& title, const QString& symbol, const QString& key, QWidget* parent = nullptr);

    QString title() const { return text(); }
    QString key() const { return m_key; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    QString m_key;
    bool m_active = false;
    bool m_hovered = false;
};

// A heading of the tool strip: its title in upper case, small, spaced and faint.
class SectionLabel : public QWidget {
    Q_OBJECT

public:
    explicit SectionLabel(const QString& title, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString m_title;
};

// The divider between the sections of a tool column: a hairline 44 points wide with 6 points above and below.
QWidget* toolDivider(QWidget* parent);
inline constexpr int kToolDividerSpace = 6;
inline constexpr int kToolDividerHeight = 2 * kToolDividerSpace + 1;

} // namespace tavrin
