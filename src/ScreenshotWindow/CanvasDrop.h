#pragma once

#include "Render/ImageImport.h"
#include "Screenshots/ScreenshotLibrary.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class QMimeData;

namespace tavrin {

class ScreenshotEditorModel;

// What a drop onto the canvas stage brings, and its handling: every local file the drag names, in its order, or,
// when it names none, the picture data it carries (a picture dragged out of a browser).
//
// The items are handled one after another, each waiting for the one before. A file that lies in the library's raw
// folder goes onto the canvas as its raw item; any other file is read on the thread pool within the image file
// limits (a FIFO, a device, an oversized file or one that is no picture gives nothing) and stored as an imported
// raw item named after the file without its extension, its type the file's extension lower-cased, else that of
// its format; picture data becomes an imported item named by the library ("Imported image"). A file refused
// with a reason (ScreenshotLibrary::readImport: damaged, cut short, too large; or not stored) is told in one alert
// once the drop is through (ImportRefusals). Each item that reached the canvas becomes the selected image. With a drop
// point, item k is centred 60·k canvas pixels right of and below it, whether or not the items before it gave anything;
// without one the canvas places each image itself. Other failures only skip the item, silently. Main thread; the task
// ends early when the model goes.
class CanvasDrop : public QObject {
    Q_OBJECT

public:
    struct Item {
        std::optional<QString> file; // a local file
        std::optional<ImportedImage> image; // picture data without a file
    };

    static constexpr double kStep = 60; // canvas pixels between the centres of successive items

    // Whether the stage takes a drag of this: file URLs or picture data.
    static bool accepts(const QMimeData* data);
    // The items of a drop, in order; none when it carries neither local files nor a picture.
    static std::vector<Item> items(const QMimeData* data);

    // Starts handling the items at once; the task deletes itself when done (after emitting finished).
    static CanvasDrop* start(ScreenshotEditorModel& model, std::vector<Item> items, std::optional<QPointF> point);

signals:
    void finished();

private:
    CanvasDrop(ScreenshotEditorModel& model, std::vector<Item> items, std::optional<QPointF> point);

    void next();
    void added(const std::optional<QUuid>& id);
    void stored(const std::optional<ImportedImage>& image, const std::optional<QString>& name);

    QPointer<ScreenshotEditorModel> m_model;
    std::vector<Item> m_items;
    std::size_t m_index = 0;
    std::optional<QPointF> m_point;
    std::vector<ScreenshotLibrary::ImportRefusal> m_refused;
};

} // namespace tavrin
