#pragma once

#include "Screenshots/CanvasRenderer.h"
#include "Shell/Prompter.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QWidget;

namespace tavrin {

class Preferences;
class ScreenshotEditorModel;

// The way out of the screenshots window for a finished canvas: the open canvas drawn as exported, then copied to the
// clipboard (PNG and TIFF), saved as a PNG into the screenshots folder, or exported as PNG or JPEG where the user
// says. Each success is recorded on the canvas (ScreenshotWorkspace::noteExport) and told: a copy that closes the
// window and every save with a toast, a copy that keeps the window and every export with the editor's notice. Each
// failure is one alert, "The image could not be made.", with the failure's sentence as detail; nothing is recorded
// then and the window stays. A clipboard that does not take the picture is such a failure ("Could not copy to the
// clipboard."); a save that was written but not copied is recorded as saved, and its alert says so.
//
// The canvas is copied when an operation starts, so edits made while its picture is drawn do not reach it. The
// picture is drawn on the render thread and encoded and written on a pool thread, so the window keeps answering; the
// notice or toast comes once the file is complete. Several operations may be in flight; each finishes on its own.
// Main thread only; the model and the preferences must outlive it.
class ScreenshotOutput : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxSide = 8192; // the longer side of a finished picture, in pixels

    ScreenshotOutput(ScreenshotEditorModel& model, Preferences& preferences, QObject* parent = nullptr);

    // Closes the screenshots window (after a copy that closes it and after every save); nothing until the window
    // sets it.
    std::function<void()> closeWindow;

    // The open canvas drawn as exported (see CanvasRenderer::render); fails with ExportFailure::renderFailed
    // without a compositor.
    QFuture<QImage> render() const;

    // Copy: "Copied to clipboard" and the window closed, or the notice "Copied <w> × <h>" with the window kept.
    QFuture<void> copyImage(bool thenClose);
    // Save: into the screenshots folder (the Downloads folder when none is set), under the canvas's name with "/" and
    // ":" made "-", never over an existing file ("Name.png", "Name (2).png", …); copied too when the preferences
    // say so; then the window closes.
    QFuture<void> saveImage();
    // Export: asks for a file and a type, PNG or JPEG, proposing the canvas's name as it stands but for "/" (made
    // "-"), and writes that type there (see exportTarget), replacing a file the user chose to replace; the notice
    // "Saved <file name>"; the window stays.
    void exportImage();
    QFuture<void> exportTo(const QString& path, CanvasRenderer::Format format);

    // The picture on opaque white, for JPEG; a null image for a null one.
    static QImage flattened(const QImage& image);
    // Puts the picture's encodings on the clipboard as image/png and, when given, image/tiff (both encoded off the
    // main thread); false when the clipboard does not hold it afterwards.
    static bool copy(const QByteArray& png, const QByteArray& tiff);
    // The canvas name as a file's base name: "/" and ":" become "-".
    static QString baseName(const QString& canvasName);
    // The first of "<base>.png", "<base> (2).png", … that does not exist in folder, claimed by creating it empty
    // and exclusively, so no other save (of this program or another) can take the same name. An empty path and
    // the reason when none could be created.
    static QString claimFreeName(const QString& folder, const QString& base, QString* reason);
    // Where an export goes and in which format: the type chosen in the panel decides the format (an unknown one
    // counts as PNG), and the name is made to fit it (Prompter::nameForFilter): "shot.png" saved as JPEG is
    // written as "shot.jpg", "shot" as "shot.jpg", "shot.JPEG" keeps its name.
    static std::pair<QString, CanvasRenderer::Format> exportTarget(const Prompter::SaveChoice& chosen);
    // The one alert of every failure to make the picture or a copy of the canvas: "The image could not be made.",
    // with the reason as detail, over window (application-modal without one).
    static void alertNotMade(QWidget* window, const QString& reason);

private:
    void failed(const QString& reason);

    ScreenshotEditorModel& m_model;
    Preferences& m_preferences;
};

} // namespace tavrin
