#pragma once

#include <QWidget>

namespace tavrin {

// The small title over a group of the capture look: the text in capitals, 11 px bold, letters 1.4 px apart,
// in the tertiary colour.
class SectionHeader : public QWidget {
    Q_OBJECT

public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);
    QString shownText() const { return m_title.toUpper(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    QString m_title;
};

} // namespace tavrin
