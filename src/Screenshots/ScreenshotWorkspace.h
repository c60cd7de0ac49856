#pragma once

#include "Project/OneShotTimer.h"
#include "Screenshots/CanvasRenderer.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "Screenshots/ScreenshotItem.h"
#include "Support/PendingPictureFiles.h"

#include <QFuture>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin {

class Compositor;
class ScreenshotLibrary;

// The one open screenshot canvas and its care: user changes mark it edited, it is saved into its folder of the
// screenshot library 0.6 s after the changes stop and its preview.png drawn 1 s after that save (canvases worth
// keeping only), the file last-canvas at the library root names it so the next launch reopens it, the library is
// told which canvas and which raw items are in use, and a canvas that another replaces is kept (edited or
// exported) or thrown away with its folder.
//
// A canvas worth keeping is saved before it is left; when that save fails it is not replaced: it stays open,
// the call that wanted to replace it returns false and saveFailed() names it, so edits never vanish with a
// swapped-out canvas. When the automatic save fails, autosaveFailed() says so once; the next saves try again
// silently until one succeeds, and hasUnsavedChanges() tells the quit to ask.
//
// A canvas read with pictures or annotations left out (ScreenshotCanvas::read: unreadable, or past the bounds)
// opens with the rest; its canvas.json as it was is kept beside it (CanvasStore::keepOriginal) before anything
// is written over it (a save fails while the copy cannot be made), it counts as worth keeping, and
// takeLeftOutNotice() holds the sentences that say what was left out until the window shows them: also once
// another canvas took its place (it was saved over without what was left out), so that a last canvas replaced by
// the first new screenshot is told of all the same.
//
// Main thread. Previews are drawn by a render-thread job with a scene builder of their own and written
// atomically from its continuation: the main thread never waits for the GPU. Logs under
// app.tavrin.recorder.screenshots.
class ScreenshotWorkspace : public QObject {
    Q_OBJECT

public:
    static constexpr const char* lastCanvasName = "last-canvas";
    static constexpr const char* previewName = "preview.png";
    static constexpr std::chrono::milliseconds saveDelay { 600 };
    static constexpr std::chrono::milliseconds previewDelay { 1000 };
    static constexpr int previewMaxSide = 720;
    // What refused() says when a canvas has no room for more.
    static constexpr const char* fullNotice
        = "This canvas is full: it holds as many pictures and annotations as a canvas can.";

    // The workspace over library (which must outlive it), reopening the canvas last-canvas names when its
    // canvas.json reads, else a new canvas. Previews are drawn by compositor (none: no previews). makeTimer
    // makes the save and preview timers (OneShotTimer::make when empty; tests fire theirs by hand).
    ScreenshotWorkspace(ScreenshotLibrary& library, std::shared_ptr<Compositor> compositor,
        std::function<std::unique_ptr<OneShotTimer>()> makeTimer = {}, QObject* parent = nullptr);
    ~ScreenshotWorkspace() override;

    ScreenshotLibrary& library() const { return m_library; }
    // Waits until every write the workspaces asked of orderedWrites() so far (last-canvas, and a canvas's first
    // save when it is opened on a picture, written in the order asked) is done. Any thread.
    static void finishRecords();
    // What draws the previews (none without a GPU).
    const std::shared_ptr<Compositor>& compositor() const { return m_compositor; }

    // The open canvas. Setting another value of the same canvas marks it edited, stamps its modification date and
    // schedules its save; an equal value changes nothing, and a value with more pictures or annotations than the
    // open one that does not fit the bounds (fitsBounds), or one that carries a picture past the numbers a canvas
    // file can hold (CanvasImage::isWithinLimits: an arrangement of very wide pictures), is refused with
    // refused(fullNotice).
    const ScreenshotCanvas& canvas() const { return m_canvas; }
    void setCanvas(const ScreenshotCanvas& canvas);
    // How many times another canvas took the open one's place.
    int generation() const { return m_generation; }
    // Edited or exported, or read with something left out.
    bool isWorthKeeping() const;
    // Changed since it was last written (or never written for want of a save that succeeded).
    bool hasUnsavedChanges() const { return m_unsaved; }
    // The failure of the last save, while no save has succeeded since.
    const std::optional<QString>& saveFailure() const { return m_saveFailure; }
    // What was left out of a canvas when it was read, for the user: the canvas's name then, and what went and
    // where its file as it was is kept ("1 picture could not be read. The file as it was is kept in the canvas
    // folder as “canvas.original.json”."). The oldest not yet taken, each canvas read once; nothing when every
    // one was taken. leftOutFound() tells of a new one.
    struct LeftOutNotice {
        QString canvasName;
        QString text;
        bool operator==(const LeftOutNotice&) const = default;
    };
    std::optional<LeftOutNotice> takeLeftOutNotice();

    // Writes the open canvas to its folder now (its file as it was kept first when that is still due) and reports
    // it to the library. The failure's sentence with what the system said (reasonOf) when it could not be written
    // (logged when the failure is new).
    std::optional<QString> saveNow();
    // Puts a library picture on the open canvas when that is empty and unedited, else on a new canvas that
    // replaces it; then saves it at once, on orderedWrites() (see finishRecords). False when the
    // open canvas could not be saved and stays (nothing added).
    bool open(const ScreenshotItem& item);
    // Copies the picture into the canvas's assets folder and adds it as a new image, centred on centre when
    // given; the first picture of a fresh canvas leaves it unedited. Only a regular file of a picture's size is
    // copied; a picture whose library file is still being written (ScreenshotLibrary::addPicture) is copied on a
    // pool thread once that is complete, the copy's path holding the picture meanwhile (a failure then is logged
    // and the picture leaves the canvas again). The new image's id; nothing when the copy failed (logged; the
    // canvas is unchanged), and nothing
    // with refused() when the picture's size is one ScreenshotLibrary::refusal names or the canvas has no room
    // for it (ScreenshotCanvas::maxImages, or a place a canvas file cannot hold).
    std::optional<QUuid> add(const ScreenshotItem& item, std::optional<QPointF> centre = std::nullopt);
    // Replaces the open canvas with the saved canvas of that id. Nothing happens when it is already open or
    // cannot be read (logged). False only when the open canvas could not be saved and stays.
    bool open(const QUuid& canvasID);
    // Leaves the open canvas (kept and saved, or thrown away) and opens the given one; a new ScreenshotCanvas()
    // starts a fresh canvas. False when the open canvas could not be saved and stays.
    bool replace(const ScreenshotCanvas& canvas);
    // Records a copy, save or export of the canvas picture in its export information (which makes it worth
    // keeping).
    void noteExport(CanvasRenderer::Format format, bool copied, const std::optional<QString>& savedPath);
    // The screenshots window closes: the pending save and preview stop, the canvas is saved now and, when worth
    // keeping, its preview drawn.
    void suspend();

    // Draws the canvas as exported, its longer side at most previewMaxSide, and writes it atomically as
    // <directory>/preview.png. Nothing (an existing preview stays) without a visible image, without a compositor
    // or when drawing or writing fails. The future finishes once the file is written or given up; its
    // continuation runs on the main thread.
    static QFuture<void> writePreview(
        const ScreenshotCanvas& canvas, const QString& directory, const std::shared_ptr<Compositor>& compositor);
    // The preview's pixel size for a canvas rectangle: scaled down to a longer side of previewMaxSide (never
    // up), each side rounded, at least 2.
    static QSize previewSize(const QRectF& canvasRect);
    // At most ScreenshotCanvas::maxImages pictures and maxAnnotations annotations.
    static bool fitsBounds(const ScreenshotCanvas& canvas);

    // The preview drawn last, with its report to the library (a finished future before the first).
    QFuture<void> lastPreview() const { return m_previewWritten; }

signals:
    void canvasChanged();
    void generationChanged();
    // A canvas worth keeping could not be saved when another was to take its place; it stays open.
    void saveFailed(const QString& canvasName, const QString& reason);
    // The automatic save failed after the saves before it had succeeded; reason is the failure's sentence.
    void autosaveFailed(const QString& canvasName, const QString& reason);
    // A canvas read with something left out was opened: takeLeftOutNotice() says what.
    void leftOutFound();
    // A picture or a change was not taken; text says why, for the user.
    void refused(const QString& text);

private:
    // Takes canvas as the open canvas's new value: a value of the open canvas is stamped with the modification
    // date (and marked edited with marksEdited), protection and last-canvas follow it, its save is scheduled.
    void change(ScreenshotCanvas canvas, bool marksEdited);
    // Protects what the canvas uses and names it in last-canvas.
    void noteContents();
    // Writes copy (the file of the picture `asset` in the assets folder) once the library's file it copies is
    // complete, holding the copy's path with the picture meanwhile. When either write fails, the picture leaves the
    // canvas.
    void copyWhenWritten(const PendingPictureFiles::Entry& pending, const QString& copy, const QString& asset);
    void scheduleSave();
    void schedulePreview();
    // Draws the preview of canvas into directory now, then reports the canvas to the library.
    void drawPreview(const ScreenshotCanvas& canvas, const QString& directory);
    void cancelPending();
    // Saves a canvas worth keeping (false when that fails: it stays) or throws the open canvas away.
    bool leaveCurrent();
    // A canvas as read from its folder, with what the read left out and the file's bytes.
    struct Read {
        ScreenshotCanvas canvas;
        CanvasLeftOut leftOut;
        QByteArray bytes;
    };
    // Reads the canvas of that id from its folder; nothing when it cannot be read (logged when logs).
    std::optional<Read> read(const QUuid& id, bool logs) const;
    // The open canvas came from opened: keeps its file as it was when something was left out, and says so.
    void noteRead(const Read& opened);
    // Keeps the open canvas's file as it was when that is due. Throws FileError.
    void keepOriginal();
    // Writes the canvas as it is now on the records' thread (see open(const ScreenshotItem&)).
    void writeNowInBackground();
    // Replaces the open canvas as replace() does, the new one coming from read when given.
    bool replaceWith(const ScreenshotCanvas& canvas, const Read* from);
    QString lastCanvasPath() const;

    ScreenshotLibrary& m_library;
    std::shared_ptr<Compositor> m_compositor;
    ScreenshotCanvas m_canvas;
    int m_generation = 0;
    std::optional<QUuid> m_recordedCanvasID; // the id last written to last-canvas
    bool m_unsaved = false;
    // canvas.json holds the open canvas as this workspace last wrote it (a canvas read, with parts left out say, is
    // written once before it goes).
    bool m_savedAsItIs = false;
    std::optional<QString> m_saveFailure;
    // The bytes of the open canvas's canvas.json as read, while they are still to be kept beside it.
    std::optional<QByteArray> m_originalToKeep;
    bool m_partsLeftOut = false; // the open canvas was read with something left out
    QString m_keptAs; // the file name its file as it was is kept under
    std::deque<LeftOutNotice> m_leftOutNotices; // oldest first
    std::unique_ptr<OneShotTimer> m_saveTimer;
    std::unique_ptr<OneShotTimer> m_previewTimer;
    QFuture<void> m_previewWritten;
    std::optional<ScreenshotCanvas> m_previewed; // the canvas the last preview was drawn of
};

} // namespace tavrin
