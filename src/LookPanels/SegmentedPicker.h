#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QToolButton;

namespace tavrin {

// A segmented control: a row of joined buttons of which exactly one is lit. Clicking a segment emits chosen
// with its index (also the lit one); setCurrent only shows (an index outside the segments lights none).
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString text;
        QIcon icon; // optional; shown before the text
    };

    explicit SegmentedPicker(const std::vector<Segment>& segments, QWidget* parent = nullptr);

    int current() const;
    void setCurrent(int index);
    QToolButton* segment(int index) const { return m_buttons.at(size_t(index)); }
    int count() const { return int(m_buttons.size()); }

signals:
    void chosen(int index);

private:
    QButtonGroup* m_group;
    std::vector<QToolButton*> m_buttons;
};

} // namespace tavrin
