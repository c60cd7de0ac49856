#pragma once

#include <QWidget>

class QLabel;

namespace tavrin {

// What stands in for content that cannot be shown: a large symbol, a title and a smaller description below it,
// centred. Takes no clicks.
class UnavailableView : public QWidget {
public:
    explicit UnavailableView(QWidget* parent = nullptr);

    // symbol: a name of the icon table (Controls/Icons); empty for none.
    void present(const QString& symbol, const QString& title, const QString& description);
    QString title() const;
    QString description() const;

private:
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
};

} // namespace tavrin
