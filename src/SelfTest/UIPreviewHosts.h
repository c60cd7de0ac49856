#pragma once

#include "Project/RecordingProject.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavrin {

class ProjectDocument;

namespace UIPreviewDump {

// A document over a copy of the project, for a view that must show fixed values: whatever the view changes stays
// in the copy, never in the value it was made from. Its autosave and recent projects would go into the scratch
// folder; a copy that nothing changes writes nothing.
std::unique_ptr<ProjectDocument> constantDocument(const RecordingProject& project, const QString& scratch);

// A rendered frame filling the host (stretched to its size), with an optional layer over the whole of it: the
// frames of the pictures, and the annotation overlay over the preview. The layer is made by `layer` as a child of
// the host and kept at the host's size.
class OverlayHost : public QWidget {
public:
    explicit OverlayHost(
        QImage still, const std::function<QWidget*(QWidget* host)>& layer = {}, QWidget* parent = nullptr);

    QWidget* layer() const { return m_layer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_still;
    QWidget* m_layer = nullptr;
};

// The tool strip's host: a document over a copy of the project without annotations, whose branding is the default
// one with the logo path "/dev/null" (no logo file), and the strip that `strip` makes over it as the host's one
// child.
class ToolStripHost : public QWidget {
public:
    using Build = std::function<QWidget*(ProjectDocument& document, QWidget* host)>;
    ToolStripHost(
        const RecordingProject& project, const QString& scratch, const Build& strip, QWidget* parent = nullptr);
    ~ToolStripHost() override;

    ProjectDocument& document() const { return *m_document; }

private:
    std::unique_ptr<ProjectDocument> m_document;
};

} // namespace UIPreviewDump

} // namespace tavrin
