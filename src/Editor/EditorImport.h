#pragma once

#include "Editor/EditorNotices.h"
#include "Render/ImageImport.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QUrl>

namespace tavrin {

class EditorModel;

// Outside media entering the project open in an editor: videos and still pictures become clips of the cut list,
// sound files added audio tracks, and pictures (still or animated) image annotations over the video.
//
// Times are read when an action starts (a panel opening, the library's add), so the files go where the playhead
// was then, however long the conversion takes. Several clips are laid end to end from that time, each its own
// step "Add Clip", re-reading the edit for each file so that edits made meanwhile stay; the last one inserted is
// selected and the preview seeks to its start after its reload. Files that fail are skipped and the first of
// them named once all have been tried. Several sound files all start at the same time, each its own step
// "Import Audio"; each failure is told on its own. A picture is one step "Add Image".
//
// The panels go through the Prompter, window-modally on the window given. Conversions run on the pool, one file of
// a call after another; calls started one after the other run side by side. Main thread only; the model must
// outlive this object (the work it started ends with it).
class EditorImport : public QObject {
    Q_OBJECT

public:
    // The share of the output frame's width an added picture spans, and the largest share of its height.
    static constexpr double kImageWidth = 0.34;
    static constexpr double kImageMaxHeight = 0.9;
    // How long an added picture shows at least and, animated, at most.
    static constexpr double kImageSeconds = 3;
    static constexpr double kAnimationMaxSeconds = 10;

    EditorImport(EditorModel* model, QWidget* window, QObject* parent = nullptr);

    // The playhead: the preview's current time, 0 while there is none.
    double playhead() const;

    // The open panels: videos and pictures become clips, sound files tracks, at the playhead read now; the picture
    // panel (one file, read within the picture file limits; nothing is told when it is no picture) adds it centred
    // on the frame.
    void importFiles();
    void importAudio();
    void chooseImage();
    // The library's files: sound files become tracks and the others clips, all at the playhead read now.
    void addToProject(const QStringList& files);

    // Converts each file into a clip and inserts it at the output time, later files after earlier ones.
    void addClips(const QList<QUrl>& files, double outputTime);
    // Adds each sound file as a track starting at the output time. The audio group opens at once (no step),
    // whether or not any file can be added.
    void addAudio(const QList<QUrl>& files, double outputTime);
    // Stores the picture in the bundle and adds it as an image annotation centred on a unit point of the output
    // frame, selected alone. A still picture sits on the recorded content under that point as the preview shows
    // it now (zoom included); an animated one stays on the frame. Nothing changes when the picture cannot be
    // stored; a picture over the decoding limits (ImageFileLimits::mayDecodeBytes) is not stored either, and an
    // error notice gives the limits' sentence.
    void addImage(const ImportedImage& image, QPointF centre);

    // "Couldn't import “name”", "The file is damaged or uses a codec we can't read.", 6 seconds.
    static EditorNotice importFailure(const QUrl& file);
    void showImportFailure(const QUrl& file);

signals:
    // A call of addClips or addAudio has worked through all its files.
    void clipsSettled();
    void audioSettled();

private:
    // Sound files become tracks and the others clips, all at the time given.
    void addFiles(const QStringList& files, double time);
    void nextClip(QList<QUrl> files, double time, QString key, QList<QUrl> failed);
    void nextTrack(QList<QUrl> files, double time);

    EditorModel* m_model;
    QPointer<QWidget> m_window;
};

} // namespace tavrin
