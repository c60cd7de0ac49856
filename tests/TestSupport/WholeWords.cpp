/*
 * Measures whether the wrapped words of a label are cut off, by counting the pixel rows that hold
 * ink. The label's area is grabbed from its window twice, with the words and with them
 * transparent, and the rows that differ are those drawn. The same words painted on an image 4000
 * high give the count to compare with. The label's palette or style sheet is changed in between
 * and put back before the result is returned. The expectation at the end applies this to a
 * window's shown, wrapped, non-empty labels.
 */
#include "TestSupport/WholeWords.h"

#include "TestSupport/Artefacts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tavrin::test {

namespace {

constexpr int kInkLevel = 40; // grey levels between ink and what is behind it

// Counts rows, not pixels: the first pixel that differs by more than the level settles its row.
// The bounds come from the first image alone, so both must have the same size.
int inkRows(const QImage& with, const QImage& without)
{
    int rows = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (std::abs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y))) > kInkLevel) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

QImage grabOf(QWidget& window, const QRect& area)
{
    for (int pass = 0; pass < 3; ++pass) // nested layouts post their requests one level at a time
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The label's words drawn in its font and colour at its width, from the top of a picture far taller than they are.
QImage unclipped(const QLabel& label, const QColor& background, double ratio)
{
    const QRect room = label.contentsRect();
    // The image is sized in device pixels, so its rows compare with those of a grab at the same
    // ratio: at ratio 2 a label 150 wide gives 300 by 8000 pixels, still painted in coordinates of
    // 150 by 4000.
    QImage image(QSize(room.width(), 4000) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    const QColor ink = label.palette().color(label.foregroundRole());
    if (label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()))) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        // A margin would take width from the lines and could wrap the words in other places than
        // the label does.
        document.setDocumentMargin(0);
        // Set before the HTML, because a document's default style sheet does not affect content it
        // already holds.
        document.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(ink.name()));
        document.setHtml(QStringLiteral("<body>%1</body>").arg(label.text()));
        document.setTextWidth(room.width());
        document.drawContents(&painter);
    } else {
        painter.setFont(label.font());
        painter.setPen(ink);
        painter.drawText(QRect(0, 0, room.width(), 4000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
            label.text());
    }
    return image;
}

} // namespace

WrappedInk wrappedInkOf(QLabel& label)
{
    QWidget& window = *label.window();
    WrappedInk ink;
    ink.area = QRect(label.mapTo(&window, QPoint()), label.size());
    const QImage with = grabOf(window, ink.area);
    // The same window without the words: their colour made clear (where the label's style sheet or palette gives
    // it), so nothing moves.
    const QString sheet = label.styleSheet();
    const QPalette shown = label.palette();
    if (sheet.isEmpty()) {
        QPalette clear = shown;
        clear.setColor(label.foregroundRole(), Qt::transparent);
        label.setPalette(clear);
    } else {
        // Appending suits a sheet of bare declarations, where the last colour given wins.
        label.setStyleSheet(sheet + QStringLiteral("; color: transparent"));
    }
    const QImage without = grabOf(window, ink.area);
    if (sheet.isEmpty())
        label.setPalette(shown);
    else
        label.setStyleSheet(sheet);
    ink.drawnRows = inkRows(with, without);

    const QColor background = without.pixelColor(0, 0);
    QImage blank(QSize(label.contentsRect().width(), 4000) * with.devicePixelRatio(), QImage::Format_RGB32);
    blank.fill(background);
    // The words are painted only now, after the label has its own colour back, since the ink is
    // read from its palette.
    ink.wholeRows = inkRows(unclipped(label, background, with.devicePixelRatio()), blank);
    return ink;
}

void expectEveryWrappedLineWhole(QWidget& window, const QString& name)
{
    keepGrab(grabOf(window, window.rect()), name);
    int checked = 0;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisibleTo(&window) || label->text().isEmpty())
            continue;
        ++checked;
        SCOPED_TRACE(label->text().toStdString());
        const WrappedInk ink = wrappedInkOf(*label);
        EXPECT_TRUE(window.rect().contains(ink.area)) << "the label lies inside its window";
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "as tall as its words at its width";
        EXPECT_GT(ink.wholeRows, 0);
        // One row may be missing: words that take 40 rows pass with 39 drawn and fail with 38.
        EXPECT_GE(ink.drawnRows, ink.wholeRows - 1) << "rows of ink drawn, of the rows the words take";
    }
    // Without this, a window with no wrapped label would pass with nothing checked.
    EXPECT_GT(checked, 0) << "the window shows wrapped words";
}

} // namespace tavrin::test
