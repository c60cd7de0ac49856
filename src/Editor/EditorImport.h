#pragma once

#include "Editor/EditorNotices.h"
#include "Render/ImageImport.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace tavrin {

class EditorModel;
class GpuDevice;

// Outside media entering the project open in an editor: videos and still pictures become clips of the cut list,
// sound files added audio tracks, and pictures (still or animated) image annotations over the video.
//
// Times are read when an action starts (a panel opening, the library's add), so the files go where the playhead
// was then, however long the conversion takes. Several clips are laid end to end from that time, each its own
// step "Add Clip", re-reading the edit for each file so that edits made meanwhile stay; the last one inserted is
// selected and the preview seeks to its start after its reload. Files that fail are skipped and the first of
// them named once all have been tried. Several sound files all start at the same time, each its own step
// "Import Audio"; each failure is told on its own. A picture is one step "Add Image", made once it is decoded.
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
    // panel (one file, read within the picture file limits; importFailure's notice when it does not read as a
    // picture or is cut short) adds it centred on the frame.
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
    // frame, selected alone, around the playhead read now. A still picture sits on the recorded content under
    // that point as the preview shows it at that time (zoom included); an animated one stays on the frame.
    // Storing and decoding run on the pool, and the layer decoded there is the one the preview draws; the
    // annotation comes afterwards. Nothing changes when the picture cannot be stored, or when the editor went
    // away or its project no longer holds the stored copy by then. A picture over the decoding limits
    // (ImageFileLimits::mayDecodeBytes) is refused at once, not stored, with an error notice giving the limits'
    // sentence; one that does not decode, or not whole (ImageImport::isWhole: cut short), is not added (its stored
    // copy goes) and an error notice says the file is damaged. imageSettled() follows the end of each call.
    void addImage(const ImportedImage& image, QPointF centre);

    // "Couldn't import “name”", "The file is damaged or uses a codec we can't read.": an error notice, which stays
    // until its OK.
    static EditorNotice importFailure(const QUrl& file);
    void showImportFailure(const QUrl& file);

signals:
    // A call of addClips or addAudio has worked through all its files.
    void clipsSettled();
    void audioSettled();
    // A call of addImage has ended: the picture added, or not.
    void imageSettled();

private:
    // Sound files become tracks and the others clips, all at the time given.
    void addFiles(const QStringList& files, double time);
    void nextClip(QList<QUrl> files, double time, QString key, QList<QUrl> failed);
    void nextTrack(QList<QUrl> files, double time);
    // An error notice about a picture that was not added, with its reason.
    void refuseImage(const QString& reason);
    // A picture stored in a bundle's assets and decoded from there (on the pool), then added as an annotation.
    struct DecodedPicture;
    static DecodedPicture decodePicture(
        const QString& bundle, const ImportedImage& image, const QUuid& id, const std::shared_ptr<GpuDevice>& device);
    void addDecoded(DecodedPicture picture, double imageAspect, QPointF centre, double now, const QUuid& id);

    EditorModel* m_model;
    QPointer<QWidget> m_window;
};

} // namespace tavrin
