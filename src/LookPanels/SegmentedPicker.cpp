/*
 * Builds a row of checkable buttons in an exclusive group whose ids are the segment indexes. A
 * clicked id can therefore go out unchanged as chosen, and the checked id is the current index.
 * m_buttons holds the buttons in the same order, for access by index.
 */
#include "LookPanels/SegmentedPicker.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/SegmentStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace tavrin {

SegmentedPicker::SegmentedPicker(const std::vector<Segment>& segments, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString style = segmentStyle(QStringLiteral("QToolButton"));
    for (size_t i = 0; i < segments.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(segments[i].text);
        button->setAccessibleName(segments[i].text);
        if (!segments[i].symbol.isEmpty()) {
            // In the colours segmentStyle gives the text: the text colour, white while lit.
            Icons::setTintedIcon(button, segments[i].symbol, Palette::current().text, Qt::white);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Set before the style sheet, because a property changed later does not restyle the button
        // by itself. A lone segment counts as first, and those in between get no edge.
        if (i == 0)
            button->setProperty("edge", "first");
        else if (i + 1 == segments.size())
            button->setProperty("edge", "last");
        button->setStyleSheet(style);
        m_group->addButton(button, int(i));
        row->addWidget(button);
        m_buttons.push_back(button);
    }
    m_group->setExclusive(true);
    // idClicked follows clicks but not setChecked, so setCurrent does not come back as a choice.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

QRect SegmentedPicker::segmentRect(int index) const
{
    return index >= 0 && index < count() ? m_buttons[size_t(index)]->geometry() : QRect();
}

int SegmentedPicker::current() const
{
    // This is -1 while no segment is lit.
    return m_group->checkedId();
}

void SegmentedPicker::setCurrent(int index)
{
    if (index >= 0 && index < count()) {
        m_buttons[size_t(index)]->setChecked(true);
        return;
    }
    // A value that is none of the segments lights none; an exclusive group would keep the old one lit.
    m_group->setExclusive(false);
    for (QToolButton* button : m_buttons)
        button->setChecked(false);
    // Exclusive again, so that the next segment lit puts out the one before.
    m_group->setExclusive(true);
}

} // namespace tavrin
