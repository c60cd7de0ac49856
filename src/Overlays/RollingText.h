#pragma once

#include <QString>
#include <QVariantAnimation>

class QPainter;
class QRectF;

namespace tavrin {

// A line of counting text (a timecode) whose changed characters roll when it changes: each character that
// differs from the one before at its place moves up and fades out while the new one comes up from below and
// fades in, over 0.3 s; the others stay still. A change of length rolls every character. The owner repaints on
// the animation's valueChanged. Main thread.
class RollingText {
public:
    RollingText();

    const QString& text() const { return m_text; }
    // The first text shows at once; a later different one rolls in from the text drawn now (a change mid-roll
    // starts from the newest text).
    void setText(const QString& text);
    // Draws the text left-aligned and vertically centred in rect, in the painter's font, pen and opacity, each
    // character in the cell a whole-line layout gives it.
    void paint(QPainter& painter, const QRectF& rect) const;

    // The roll, 0 to 1, for tests to drive.
    QVariantAnimation& roll() { return m_roll; }

private:
    QString m_text;
    QString m_previous; // what rolls out; empty when nothing rolls
    QVariantAnimation m_roll;
};

} // namespace tavrin
