#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace tavrin {

// The refusal painted over a drop target while the dragged files cannot be imported: a red-tinted rounded
// rectangle with a dashed red border around "<type> files can't be imported". The compact form is one line with
// the "nosign" symbol (over the timeline's lanes); the full form adds what can be dropped. It is only painted, so
// the target under it keeps receiving the drag.
namespace UnsupportedDropOverlay {
QString message(const QString& typeName);
// The overlay's rectangle, centred in area, for the fonts of widget.
QRectF rect(const QWidget& widget, const QRectF& area, const QString& typeName, bool compact);
void paint(QPainter& painter, const QWidget& widget, const QRectF& area, const QString& typeName, bool compact);
} // namespace UnsupportedDropOverlay

} // namespace tavrin
