#pragma once

#include <QAbstractButton>

namespace tavrin {

// A toolbar button whose label is a symbol, a title (left out when compact) and a key hint in a thin rounded
// box, painted at its natural size (never shortened). It reports the pointer entering and leaving, also while
// disabled, so that a hover can preview what the button would do. Main thread only.
class ShortcutButton : public QAbstractButton {
    Q_OBJECT

public:
    ShortcutButton(const QString& symbol, const QString& title, const QString& key, QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    QString key() const { return m_key; }
    // The key hint while compact, where the title is gone and a key's long name ("Backspace") would read as the
    // button's: its symbol ("⌫"). The key itself when none is set.
    void setCompactKey(const QString& key);
    // The key hint as drawn now.
    QString shownKey() const { return m_compact && !m_compactKey.isEmpty() ? m_compactKey : m_key; }
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void hovered(bool inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    QString m_key;
    QString m_compactKey;
    bool m_compact = false;
    bool m_inside = false;
};

} // namespace tavrin
