#pragma once

#include "Editor/EditorModel.h"

namespace tavrin {

// Keeps another model's drawing tool and caption being typed equal to the editor's, both ways, starting from the
// editor's (the tool strip's model, the annotation overlay's). Main thread only; the connections end with either.
template <typename Model> void keepToolsEqual(EditorModel* editor, Model* other)
{
    other->setDrawingTool(editor->drawingTool());
    other->setEditingCaption(editor->editingCaption());
    QObject::connect(
        other, &Model::drawingToolChanged, editor, [editor, other] { editor->setDrawingTool(other->drawingTool()); });
    QObject::connect(editor, &EditorModel::drawingToolChanged, other,
        [editor, other] { other->setDrawingTool(editor->drawingTool()); });
    QObject::connect(other, &Model::editingCaptionChanged, editor,
        [editor, other] { editor->setEditingCaption(other->editingCaption()); });
    QObject::connect(editor, &EditorModel::editingCaptionChanged, other,
        [editor, other] { other->setEditingCaption(editor->editingCaption()); });
}

} // namespace tavrin
