#pragma once

// A screenshots editor model over the real workspace of a library in a temporary folder (whose save timers fire
// only when a test asks), with preferences of its own; no compositor, so the controller builds no scene.

#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "TestSupport/RecordingPrompter.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QSize>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::test {

class EditorWorld {
public:
    explicit EditorWorld(std::optional<ScreenshotSnapshot> snapshot = std::nullopt);
    ~EditorWorld();

    QString folder() const { return m_dir.path(); }
    QString preferencesFile() const { return m_dir.filePath(QStringLiteral("Tavrin.conf")); }
    // A PNG of that size written into the temporary folder (not the library); its path.
    QString picture(const QString& name, QSize size = { 400, 300 }) const;
    // A file with that name that is no picture; its path.
    QString notAPicture(const QString& name) const;
    // Imports a picture and puts it on the open canvas; its image id.
    QUuid addImage(const QString& name, QSize size = { 400, 300 });
    // Appends the annotation to the open canvas (one assignment).
    void addAnnotation(const Annotation& annotation);
    // The open canvas's image of that id.
    const CanvasImage* image(const QUuid& id) const;
    const Annotation* annotation(const QUuid& id) const;
    // Runs the model's reactions due now.
    void settle() { model->settle(); }

    WorkspaceWorld base;
    ScreenshotLibrary* library;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<ScreenshotWorkspace> workspace;
    std::unique_ptr<ScreenshotEditorModel> model;

private:
    QTemporaryDir m_dir;
};

// A shape annotation of the screenshot canvas.
Annotation shape(AnnotationKind kind = AnnotationKind::rectangle);

} // namespace tavrin::test
