/*
 * Carries out the title menu's commands on the model's open canvas: renaming, showing its folder
 * and duplicating it. The two that work with the canvas's folder save first, since what is on disk
 * may lag behind the canvas in memory. Renaming and showing finish in callbacks, which therefore
 * hold their own copies or a guarded pointer, while duplicate() is done when it returns.
 */
#include "ScreenshotWindow/CanvasActions.h"

#include "Project/BundleFiles.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/FileManagerReveal.h"
#include "Shell/NamePrompt.h"
#include "Support/Error.h"
#include "Support/ErrorReason.h"
#include "Support/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace tavrin::CanvasActions {

void rename(ScreenshotEditorModel& model)
{
    // The answer arrives through a callback, and the model may be gone by then; the QPointer turns
    // null in that case.
    QPointer<ScreenshotEditorModel> alive(&model);
    NamePrompt::ask(QStringLiteral("Rename screenshot"), model.workspace().canvas().name(), model.window(),
        [alive](const QString& name) {
            if (!alive)
                return;
            // The canvas is fetched when the answer comes, not when the question is put, so that
            // changes made in between are not overwritten by an older copy.
            ScreenshotCanvas canvas = alive->workspace().canvas();
            canvas.title = name;
            alive->workspace().setCanvas(canvas);
        });
}

void showInFileManager(ScreenshotEditorModel& model, std::function<void(bool shown)> done)
{
    ScreenshotWorkspace& workspace = model.workspace();
    // A failed save is logged by the workspace; the folder is shown all the same.
    workspace.saveNow();
    const QString folder = workspace.library().canvasDirectory(workspace.canvas().id);
    // The folder is captured by value because the callback may run after this function has
    // returned.
    revealInFileManager(folder, model.window(), [folder, done = std::move(done)](bool shown) {
        if (!shown)
            qCWarning(log::screenshots).noquote() << "no file manager could show" << folder;
        // Calling an empty std::function would throw.
        if (done)
            done(shown);
    });
}

std::optional<QUuid> duplicate(ScreenshotEditorModel& model)
{
    ScreenshotWorkspace& workspace = model.workspace();
    ScreenshotLibrary& library = workspace.library();
    // The copy is made from the files on disk, so the canvas's latest state has to be there first.
    workspace.saveNow();
    const ScreenshotCanvas& original = workspace.canvas();
    // A full copy, so the new id, title and times do not touch the open canvas. "Login" becomes
    // "Login copy", and duplicating that gives "Login copy copy".
    ScreenshotCanvas copy = original;
    copy.id = QUuid::createUuid();
    copy.title = original.name() + QStringLiteral(" copy");
    copy.created = ReferenceDate::now();
    copy.modified = ReferenceDate::now();

    const QString source = library.canvasDirectory(original.id);
    const QString target = library.canvasDirectory(copy.id);
    // The hidden folder's name is no id, so the library neither lists it nor takes it for a broken canvas.
    QString staging;
    try {
        // A sibling of the target lies in the same parent folder, so the final step is a plain
        // rename and not a second copying of the pictures.
        staging = BundleFiles::makeTemporarySibling(target);
        BundleFiles::copyContents(source, staging);
        // Saved after the copying, so that the document with the new id and title is the one that
        // stays in the folder.
        CanvasStore::save(copy, staging);
        // The rename comes last: the canvas appears under its id only when its folder is complete.
        // QDir::rename() reports failure by its result, which is turned into an exception to share
        // the cleanup below.
        if (!QDir().rename(staging, target))
            throw FileError(QStringLiteral("Could not save \u201c%1\u201d.").arg(copy.name()), target);
    } catch (const Error& error) {
        // Still empty when making the folder itself failed, and then there is nothing to remove.
        if (!staging.isEmpty())
            BundleFiles::removeOwnFolder(staging);
        qCWarning(log::screenshots).noquote() << "could not duplicate" << original.id.toString(QUuid::WithoutBraces)
                                              << ":" << error.message() << error.detail();
        ScreenshotOutput::alertNotMade(model.window(), reasonOf(error));
        return std::nullopt;
    }
    // The library has to read the new folder before the workspace opens the canvas by its id. From
    // open() on, the reference to the original must not be relied on.
    library.reload();
    workspace.open(copy.id);
    return copy.id;
}

} // namespace tavrin::CanvasActions
