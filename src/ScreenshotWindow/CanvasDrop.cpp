/*
 * Sorts out what a drag carries and puts it onto the canvas one item at a time. start() creates a
 * task owned by the model; next() takes the item at m_index and ends in added(), directly or after
 * a read on the thread pool, and added() moves on to the next one. The position, the index and the
 * list of refusals live in the task and are touched on its own thread, while the pool works with a
 * copy of the path.
 */
#include "ScreenshotWindow/CanvasDrop.h"

#include "Controls/DropFeedback.h"
#include "ScreenshotWindow/ImportRefusals.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Support/Continuation.h"

#include <QFileInfo>
#include <QFuture>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrin {

// Wider than items(): a drag of web addresses alone is accepted here and may still give no item.
bool CanvasDrop::accepts(const QMimeData* data)
{
    if (!data)
        return false;
    if (data->hasUrls() || data->hasImage())
        return true;
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/")))
            return true;
    return false;
}

// An item has either a file or an image, never both. next() relies on this when it dereferences
// the file of an item without an image.
std::vector<CanvasDrop::Item> CanvasDrop::items(const QMimeData* data)
{
    std::vector<Item> items;
    if (!data)
        return items;
    for (const QString& path : DroppedFile::paths(data))
        items.push_back({ path, std::nullopt });
    if (!items.empty())
        return items;
    // No file: the picture the drag carries as data, if any. Without local URLs, fromDrop reads data only.
    if (std::optional<ImportedImage> image = ImageImport::fromDrop(data))
        items.push_back({ std::nullopt, std::move(image) });
    return items;
}

CanvasDrop* CanvasDrop::start(ScreenshotEditorModel& model, std::vector<Item> items, std::optional<QPointF> point)
{
    auto* drop = new CanvasDrop(model, std::move(items), point);
    // The first item is taken after the drop returned, as every later one is.
    QTimer::singleShot(0, drop, &CanvasDrop::next);
    return drop;
}

// Being the model's child, the task is deleted with it.
CanvasDrop::CanvasDrop(ScreenshotEditorModel& model, std::vector<Item> items, std::optional<QPointF> point)
    : QObject(&model)
    , m_model(&model)
    , m_items(std::move(items))
    , m_point(point)
{
}

void CanvasDrop::next()
{
    if (!m_model || m_index >= m_items.size()) {
        // The files refused, in one alert once the drop is through.
        if (m_model)
            ImportRefusals::tell(m_model->window(), m_refused);
        emit finished();
        // deleteLater() and not delete, because next() is called from this object's own methods,
        // which still have to return.
        deleteLater();
        return;
    }
    const Item& item = m_items[m_index];
    if (item.image) {
        stored(item.image, std::nullopt);
        return;
    }
    const QString path = *item.file;
    if (std::optional<ScreenshotItem> known = m_model->workspace().library().item(path)) {
        // Already in the library: put on the canvas as it is, nothing read or stored.
        added(m_model->workspace().add(*known, m_point));
        return;
    }
    using Read = std::pair<std::optional<ImportedImage>, std::optional<ScreenshotLibrary::ImportRefusal>>;
    // The reading lambda captures the path and not the task, since the task may be deleted while
    // the pool is still reading.
    continueWith(QtConcurrent::run([path] {
        Read read;
        read.first = ScreenshotLibrary::readImport(path, &read.second);
        return read;
    }),
        this, [this, path](const Read& read) {
            // Starts with the refusal of the reading; addImported() may set one of its own when
            // storing fails.
            std::optional<ScreenshotLibrary::ImportRefusal> refusal = read.second;
            std::optional<QUuid> id;
            if (read.first && m_model) {
                ScreenshotWorkspace& workspace = m_model->workspace();
                if (std::optional<ScreenshotItem> item = workspace.library().addImported(*read.first, path, &refusal))
                    id = workspace.add(*item, m_point);
            }
            // Noted before added() is called, because added() goes on to next(), which shows the
            // list if this was the last item.
            if (refusal)
                m_refused.push_back(std::move(*refusal));
            added(id);
        });
}

void CanvasDrop::stored(const std::optional<ImportedImage>& image, const std::optional<QString>& name)
{
    std::optional<QUuid> id;
    if (image && m_model) {
        ScreenshotWorkspace& workspace = m_model->workspace();
        if (std::optional<ScreenshotItem> item
            = workspace.library().addRaw(image->data, image->fileExtension, ImageSource::imported, name, true))
            id = workspace.add(*item, m_point);
    }
    added(id);
}

// Every item ends here, with no id when it gave nothing; otherwise the chain would stop and
// finished() would not come.
void CanvasDrop::added(const std::optional<QUuid>& id)
{
    if (id && m_model)
        m_model->setSelectedImage(id);
    // Moved on also after a failed item, so places depend on the order alone: with a drop at (100,
    // 100) the third item goes to (220, 220).
    if (m_point)
        *m_point += QPointF(kStep, kStep);
    ++m_index;
    next();
}

} // namespace tavrin
