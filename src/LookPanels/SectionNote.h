#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tavrin {

// A caption-sized note of an inspector section in the secondary colour, wrapping rather than truncating.
QLabel* sectionNote(const QString& text, QWidget* parent);

} // namespace tavrin
