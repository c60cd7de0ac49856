#pragma once

#include "Project/ExportSettings.h"

#include <QObject>
#include <QString>

namespace tavrin {

class EditorModel;
class ExportController;
class Preferences;

// Ctrl+C with no annotation selected: the whole edited video, rendered with the last export's settings (MP4 or
// GIF), goes on the clipboard as a file, ready to paste into a chat, a mail or a document.
//
// The editor's second export job, beside the export sheet's. The file is written into the user's private
// clipboard folder (0700) under the bundle's name, through the exporter's temporary file, so a cancelled or failed
// copy leaves the previous copy and the clipboard as they were. While it runs the progress notice keyed
// "clipboard" ("Copying the GIF… 13%", the exporter's stage as detail, Cancel) shows over the preview; the words
// keep the format the copy started with. Success puts the file on the clipboard (text/uri-list and
// x-special/gnome-copied-files) with "Copied the GIF to the clipboard"; a failure says "Could not copy the GIF"
// with the exporter's sentence; a cancel says nothing.
//
// Main thread only; the model and the preferences must outlive this object.
class ClipboardVideoCopy : public QObject {
    Q_OBJECT

public:
    ClipboardVideoCopy(EditorModel* model, Preferences& preferences, QObject* parent = nullptr);
    ~ClipboardVideoCopy() override;

    ExportController* job() const { return m_job; }
    // The format of the copy running or last started.
    ExportFormat format() const { return m_format; }

    // Starts a copy; nothing without clips or while one runs.
    void copyVideo();
    // The progress notice's Cancel.
    void cancel();

    // "Copying the GIF… 13%"
    static QString progressTitle(ExportFormat format, double fraction);
    // "GIF" or "MP4".
    static QString formatWord(ExportFormat format);

private:
    void stateChanged();

    EditorModel* m_model;
    Preferences& m_preferences;
    ExportController* m_job;
    ExportFormat m_format = ExportFormat::video;
};

} // namespace tavrin
