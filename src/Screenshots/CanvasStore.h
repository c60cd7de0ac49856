#pragma once

#include "Screenshots/ScreenshotCanvas.h"

#include <QString>
#include <QUuid>

namespace tavrin {

// The files of one canvas folder of the screenshot library: canvas.json, the assets folder with the canvas's
// own copies of its pictures, and preview.png.
class CanvasStore {
public:
    static constexpr const char* documentName = "canvas.json";
    static constexpr const char* previewName = "preview.png";
    static constexpr const char* assetsName = "assets";

    // Makes the folder that holds directory (the library's canvases folder), directory and its assets folder
    // where missing, and returns the assets folder's path. None of the three may be a symbolic link or anything
    // but a folder: what is written into them stays in the library. Throws FileError as AtomicFile::makeFolder.
    static QString makeFolders(const QString& directory);

    // Makes the folders (makeFolders) and writes canvas.json, pretty-printed with sorted keys, atomically: a
    // failed write leaves an earlier canvas.json as it was. Never writes through a symbolic link. Throws
    // FileError, or JsonError for a canvas holding a number JSON has no form for.
    static void save(const ScreenshotCanvas& canvas, const QString& directory);

    // Reads <directory>/canvas.json as the canvas of that folder: whatever id the document holds, the canvas
    // takes `id`, the folder's, so it is listed, opened and saved where it came from. Throws FileError when the
    // file cannot be read, JsonError when it does not decode.
    static ScreenshotCanvas load(const QString& directory, const QUuid& id);
    // The same, counting what the read left out (ScreenshotCanvas::read) into leftOut; bytes gets the file's
    // content.
    static ScreenshotCanvas load(const QString& directory, const QUuid& id, CanvasLeftOut& leftOut, QByteArray& bytes);

    // Keeps canvas.json as it is, whose content is bytes, beside it under the first free name of
    // canvas.original.json, canvas.original-2.json, …: a later save then replaces canvas.json, never the copy. An
    // earlier copy holding exactly bytes is taken instead of a new one. The copy's file name. Throws FileError
    // (AtomicFile::keepAs).
    static QString keepOriginal(const QString& directory, const QByteArray& bytes);
};

} // namespace tavrin
