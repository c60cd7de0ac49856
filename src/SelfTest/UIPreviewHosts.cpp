/*
 * Gives the dump's widgets something to live in: documents over copied projects that keep their
 * files in scratch, a host that paints a still under an optional layer, and a host that owns both
 * a document and the tool strip built over it. The strip holds on to its document, so
 * ToolStripHost makes the document first and destroys it last.
 */
#include "SelfTest/UIPreviewHosts.h"

#include "Project/Autosave.h"
#include "Project/ProjectDocument.h"
#include "Project/RecentProjects.h"

#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin::UIPreviewDump {

std::unique_ptr<ProjectDocument> constantDocument(const RecordingProject& project, const QString& scratch)
{
    const QDir folder(scratch);
    return std::make_unique<ProjectDocument>(project,
        DocumentServices { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("Documents")))),
            RecentProjects(folder.filePath(QStringLiteral("Documents.conf"))), {}, {} });
}

OverlayHost::OverlayHost(QImage still, const std::function<QWidget*(QWidget* host)>& layer, QWidget* parent)
    : QWidget(parent)
    , m_still(std::move(still))
{
    if (layer)
        m_layer = layer(this);
}

void OverlayHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_still);
}

void OverlayHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the layer over the whole still, which paintEvent stretches to the same rectangle.
    if (m_layer)
        m_layer->setGeometry(rect());
}

ToolStripHost::ToolStripHost(
    const RecordingProject& project, const QString& scratch, const Build& strip, QWidget* parent)
    : QWidget(parent)
{
    RecordingProject shown = project;
    shown.edits.annotations.clear();
    shown.render.branding = BrandingSettings();
    shown.render.branding.logoPath = QStringLiteral("/dev/null");
    m_document = constantDocument(shown, scratch);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(strip(*m_document, this));
}

ToolStripHost::~ToolStripHost()
{
    // The strip and the models it was made with go before the document, the latest first.
    const QObjectList made = children();
    // Left to QWidget's destructor, the children would outlive m_document, since members are
    // destroyed before the base class. The loop walks a copy of the list because each delete takes
    // the child out of children().
    for (auto child = made.rbegin(); child != made.rend(); ++child)
        delete *child;
}

} // namespace tavrin::UIPreviewDump
