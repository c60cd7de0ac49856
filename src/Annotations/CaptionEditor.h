#pragma once

#include "Annotations/CaptionLayout.h"

#include <QTextEdit>

namespace tavrin {

// The inline editor of a caption's words: a frameless plain-text field without background of its own, in the
// font, colour and place the caption is drawn with (CaptionLayout), lines centred. Its owner paints the backdrop
// and outline (geometry()) behind it. Return inserts a line break; Ctrl+Return, Escape and the loss of keyboard
// focus commit, which only ends editing: the text typed stays. Escape is the field's before any shortcut of the
// window (a take's discard, a drawing tool's cancel). It takes the keyboard focus just after it shows.
// Main thread only.
class CaptionEditor : public QTextEdit {
    Q_OBJECT

public:
    explicit CaptionEditor(QWidget* parent = nullptr);

    // Shows the caption as laid out: the text only when it differs from what the field holds (so typing keeps
    // its cursor), the font, colour and box every time.
    void present(const Annotation& caption, const CaptionLayout::Geometry& geometry);
    const CaptionLayout::Geometry& captionGeometry() const { return m_geometry; }
    // The lines the field broke its text into, each without its line break, for tests.
    QStringList shownLines() const;

signals:
    void textEdited(const QString& text);
    void commitRequested();
    void focusChanged(bool focused);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLineHeight();

    CaptionLayout::Geometry m_geometry;
    double m_fontSize = 0;
};

} // namespace tavrin
