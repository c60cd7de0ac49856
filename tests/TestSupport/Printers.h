#pragma once

// Readable values in GoogleTest's failure messages: texts in quotes, geometry as numbers. Qt's types live in the
// global namespace, where argument-dependent lookup finds these printers.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QPointF& p, std::ostream* out)
{
    *out << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSizeF& s, std::ostream* out)
{
    *out << s.width() << " x " << s.height();
}

inline void PrintTo(const QSize& s, std::ostream* out)
{
    *out << s.width() << " x " << s.height();
}

inline void PrintTo(const QRectF& r, std::ostream* out)
{
    *out << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}

inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
