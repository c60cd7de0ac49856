#pragma once

// A screenshots editor model over the real workspace of a library in a temporary folder (whose save timers fire
// only when a test asks), with preferences of its own; no compositor, so the controller builds no scene.

#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QSize>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::test {

// Answers every file panel with the paths given (none: cancelled) and records the panels and alerts asked for.
// Installed while it lives.
class RecordingPrompter : public Prompter {
public:
    RecordingPrompter() { Prompter::install(this); }
    ~RecordingPrompter() override { Prompter::install(nullptr); }

    void alert(QWidget*, const Alert& alert, std::function<void(int)> answer) override;
    void chooseFiles(QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override;
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override;

    std::optional<QStringList> files;
    std::vector<FilePanel> panels;
    std::vector<Alert> alerts;
};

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
