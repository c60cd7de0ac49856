#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QToolButton;

namespace tavrin {

// A segmented control: a row of joined buttons of which exactly one is lit. Clicking a segment emits chosen
// with its index (also the lit one); setCurrent only shows (an index outside the segments lights none). Code that
// knows no widget types (the self-test) finds it by its segmentCount property and presses a segment at
// segmentRect.
class SegmentedPicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int segmentCount READ count CONSTANT)

public:
    struct Segment {
        QString text;
        QString symbol; // optional: an Icons symbol shown before the text, in the text's colour
    };

    explicit SegmentedPicker(const std::vector<Segment>& segments, QWidget* parent = nullptr);

    int current() const;
    void setCurrent(int index);
    QToolButton* segment(int index) const { return m_buttons.at(size_t(index)); }
    int count() const { return int(m_buttons.size()); }
    // Where a segment lies in the picker's coordinates; empty for an index outside the segments.
    Q_INVOKABLE QRect segmentRect(int index) const;

signals:
    void chosen(int index);

private:
    QButtonGroup* m_group;
    std::vector<QToolButton*> m_buttons;
};

} // namespace tavrin
