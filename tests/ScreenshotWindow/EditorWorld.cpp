/*
 * Builds the editor model used by the window tests and fills its canvas with real image files.
 * Files are written to the temporary folder first, then imported into the library and added to the
 * workspace. The model works on that same workspace, so the workspace must exist before it and
 * outlive it.
 */
#include "EditorWorld.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace tavrin::test {

EditorWorld::EditorWorld(std::optional<ScreenshotSnapshot> snapshot)
{
    library = &base.library();
    preferences = std::make_unique<Preferences>(preferencesFile());
    workspace = base.workspace();
    model = std::make_unique<ScreenshotEditorModel>(*workspace, nullptr, std::move(snapshot), *preferences);
}

EditorWorld::~EditorWorld()
{
    // The model refers to the workspace, so it goes first. Doing both here also ends them before
    // m_dir, which as the last member would otherwise be destroyed ahead of them.
    model.reset();
    workspace.reset();
}

QString EditorWorld::picture(const QString& name, QSize size) const
{
    QImage pixels(size, QImage::Format_RGB32);
    pixels.fill(QColor(40, 120, 200));
    const QString path = m_dir.filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(pixels.save(path));
    return path;
}

QString EditorWorld::notAPicture(const QString& name) const
{
    const QString path = m_dir.filePath(name + QStringLiteral(".png"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    return path;
}

QUuid EditorWorld::addImage(const QString& name, QSize size)
{
    const std::vector<ScreenshotItem> items = library->importFiles({ picture(name, size) });
    EXPECT_EQ(items.size(), 1u);
    // EXPECT_EQ does not stop the function, so an empty import must not reach front(); the caller
    // then gets a null id.
    const std::optional<QUuid> id = items.empty() ? std::nullopt : workspace->add(items.front());
    EXPECT_TRUE(id);
    return id.value_or(QUuid());
}

void EditorWorld::addAnnotation(const Annotation& annotation)
{
    ScreenshotCanvas canvas = workspace->canvas();
    canvas.annotations.push_back(annotation);
    workspace->setCanvas(canvas);
}

const CanvasImage* EditorWorld::image(const QUuid& id) const
{
    // The result points into the canvas's own list, so look it up again after the canvas changes.
    for (const CanvasImage& image : workspace->canvas().images) {
        if (image.id == id)
            return &image;
    }
    return nullptr;
}

const Annotation* EditorWorld::annotation(const QUuid& id) const
{
    for (const Annotation& annotation : workspace->canvas().annotations) {
        if (annotation.id == id)
            return &annotation;
    }
    return nullptr;
}

Annotation shape(AnnotationKind kind)
{
    Annotation annotation;
    annotation.kind = kind;
    annotation.end = ScreenshotEditorModel::kAnnotationEnd;
    annotation.color = { 1, 0, 0, 1 };
    // Unit coordinates: a centred box, 0.2 of the annotation space on each side.
    annotation.from = { 0.4, 0.4 };
    annotation.to = { 0.6, 0.6 };
    return annotation;
}

} // namespace tavrin::test
