/*
 * Lays out the confirmation sheet and reports the answer by signal; it deletes nothing itself. The
 * constructor paints the icon tile, fills the text through explanationHtml() and takes both
 * buttons from SheetFooter, which has already connected Cancel to reject(). Only Delete is
 * connected here.
 */
#include "Editor/DeleteRecordingSheet.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "DropDialogs/SheetFooter.h"
#include "Shell/QuestionPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tavrin {

QString DeleteRecordingSheet::explanationHtml(const RecordingDeletion& deletion)
{
    QTextDocument document;
    document.setMarkdown(deletion.explanation(), QTextDocument::MarkdownDialectGitHub);
    // The fallback is escaped because the label is set to rich text, where a plain < or & would be
    // read as markup.
    if (document.isEmpty())
        return deletion.explanation().toHtmlEscaped();
    return document.toHtml();
}

DeleteRecordingSheet::DeleteRecordingSheet(const RecordingDeletion& deletion, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Delete Recording"));
    setWindowModality(Qt::WindowModal);
    // It steps aside with its editor for a capture and comes back over it.
    followItsWindow(this);
    setFixedWidth(kWidth);
    const Palette palette = Palette::current();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* tile = new QLabel(this);
    tile->setFixedSize(44, 44);
    // Sized in device pixels: at a ratio of 2 the pixmap is 88 by 88, and the ratio set on it lets
    // the painting below keep to 44 by 44 coordinates.
    QPixmap picture(QSize(44, 44) * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    {
        // A new pixmap starts with undefined contents, so the area outside the rounded corners
        // must be cleared first. The enclosing block ends the painter before the label takes the
        // picture.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette.red;
        fill.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(0, 0, 44, 44), 10, 10);
        const QPixmap trash = Icons::tinted(QStringLiteral("trash"), palette.red, 22, devicePixelRatioF());
        // Centres the icon in the tile: (44 - 22) / 2 = 11 on each side.
        painter.drawPixmap(QRectF(11, 11, 22, 22), trash, trash.rect());
    }
    tile->setPixmap(picture);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Delete this recording?"), this);
    title->setFont(lookFont(15, QFont::Bold));
    m_explanation = new QLabel(this);
    m_explanation->setTextFormat(Qt::RichText);
    m_explanation->setText(explanationHtml(deletion));
    m_explanation->setWordWrap(true);
    m_explanation->setFont(lookFont(12.5));
    m_explanation->setStyleSheet(QStringLiteral("color: %1").arg(palette.secondaryText.name()));
    texts->addWidget(title);
    texts->addWidget(m_explanation);
    row->addLayout(texts, 1);
    column->addLayout(row);

    const SheetFooter footer = SheetFooter::add(*this, *column, QStringLiteral("Delete"), palette.red);
    m_cancel = footer.cancel;
    m_delete = footer.primary;
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // accept() hides the sheet before confirmed() goes out, so whoever acts on the signal
        // finds the question already closed.
        accept();
        emit confirmed();
    });
}

} // namespace tavrin
