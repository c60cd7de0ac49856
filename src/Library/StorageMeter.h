#pragma once

#include <QString>
#include <QWidget>

namespace tavrin {

// A storage figure: the drive symbol, the label, " · " and the used size, and at the right the limit, written
// "over " and the limit in orange once the used size exceeds it, else in the secondary colour; under it a 4 px
// bar filled from the left by the share used, orange when over, else in the accent colour. Sizes through
// LibraryText::bytes.
class StorageMeter : public QWidget {
    Q_OBJECT

public:
    StorageMeter(QString label, QWidget* parent = nullptr);

    void setUsage(qint64 used, qint64 limit);
    QString usedText() const;
    QString limitText() const;
    bool isOver() const { return m_used > m_limit; }
    // The bar's filled share: used ÷ limit, at most 1; a limit below 1 counts as 1, so any use of it fills the
    // bar.
    double fill() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    qint64 m_used = 0;
    qint64 m_limit = 0;
};

} // namespace tavrin
