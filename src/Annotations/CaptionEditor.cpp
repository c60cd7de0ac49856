/*
 * A transparent, frameless text field that lies over a caption while its text is typed. present()
 * brings in the caption's text, font, colour and box; typing goes out as textEdited, and Escape,
 * Ctrl+Return or losing the focus as commitRequested. The field neither stores the text nor closes
 * itself, which is left to whoever receives these signals. Signal blockers keep changes made by
 * the code from coming back as typing.
 */
#include "Annotations/CaptionEditor.h"

#include "Render/AnnotationRenderer.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tavrin {

CaptionEditor::CaptionEditor(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    // A visible scroll bar would take width from the text and move its line breaks.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // A document margin would narrow the lines in the same way.
    document()->setDocumentMargin(0);
    connect(this, &QTextEdit::textChanged, this, [this] {
        applyLineHeight();
        emit textEdited(toPlainText());
    });
}

void CaptionEditor::present(const Annotation& caption, const CaptionLayout::Geometry& geometry)
{
    m_geometry = geometry;
    // Compared first, because setting a font lays the whole document out again.
    if (geometry.fontSize != m_fontSize) {
        m_fontSize = geometry.fontSize;
        const QFont font = AnnotationRenderer::textFont(geometry.fontSize, logicalDpiY());
        setFont(font);
        document()->setDefaultFont(font);
    }
    const OrvelColor& c = geometry.look.color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)));
    setPalette(palette);
    // Text typed here returns through present() unchanged. Skipping it matters, as setPlainText
    // would reset the cursor and the field's undo history.
    if (toPlainText() != caption.text) {
        const QSignalBlocker blocker(this);
        setPlainText(caption.text);
        moveCursor(QTextCursor::End);
    }
    applyLineHeight();
    // The field is the text's box: its lines wrap at exactly the measured width, so they break where the caption
    // drawn in the frame breaks them; the extra width is split between the two sides.
    const QRect box = geometry.text.toAlignedRect();
    // Rounded up, since a width of 99.2 cut to 99 could push the last word onto a new line.
    const int textWidth = int(std::ceil(geometry.textSize.width()));
    // For a box of 121 and a text of 100, the left margin is 10 and the right one 11. A text wider
    // than the box gets no margins.
    const int left = std::max((box.width() - textWidth) / 2, 0);
    setGeometry(box);
    setViewportMargins(left, 0, std::max(box.width() - textWidth - left, 0), 0);
    verticalScrollBar()->setValue(0);
    QTextEdit::show();
}

void CaptionEditor::applyLineHeight()
{
    // Lines stand as far apart as in the drawn caption, centred.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    // ProportionalHeight expects a percentage, hence the factor of 100.
    format.setLineHeight(AnnotationRenderer::kTextLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    // Without this, the format change would raise textChanged, whose handler calls this method
    // again.
    const QSignalBlocker blocker(document());
    cursor.mergeBlockFormat(format);
}

QStringList CaptionEditor::shownLines() const
{
    QStringList lines;
    // Walks the laid-out lines and not just the paragraphs, so one that wraps once gives two
    // entries; trimming removes the space left at the break.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(block.text().mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    return lines;
}

bool CaptionEditor::event(QEvent* event)
{
    // Accepting the override keeps the window's Escape shortcuts from taking the key: it reaches keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void CaptionEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit commitRequested();
        return;
    }
    // Handled here so that Shift+Return starts a new paragraph like plain Return, instead of the
    // line separator QTextEdit would insert.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ControlModifier)
            emit commitRequested();
        else
            insertPlainText(QStringLiteral("\n"));
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CaptionEditor::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void CaptionEditor::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    emit focusChanged(false);
    // Opening a popup such as the context menu also takes the focus, and should not end the
    // editing.
    if (event->reason() != Qt::PopupFocusReason)
        emit commitRequested();
}

void CaptionEditor::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    // Taken just after showing, once the window has placed the field.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

} // namespace tavrin
