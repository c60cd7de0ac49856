#pragma once

#include "Composition/CutComposition.h"
#include "Composition/VideoDecoder.h"
#include "Platform/Media/MediaOwners.h"
#include "Support/Error.h"
#include "Support/ProcessMemory.h"

#include <QSize>
#include <QSizeF>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class GpuDevice;
class Texture;
class UploadContext;

// Why a frame source could not be opened.
class FrameSourceError : public Error {
public:
    enum class Kind {
        CannotRead, // "Could not read the recording: " followed by the text
        NoVideoTrack, // "That recording has no video in it."
    };

    static FrameSourceError cannotRead(const QString& text, QString detail = {});
    static FrameSourceError noVideoTrack();

    Kind kind() const noexcept { return m_kind; }

private:
    FrameSourceError(Kind kind, QString message, QString detail);

    Kind m_kind;
};

// Reads the picture of a composition front to back and hands out the frame showing at a time as a GPU texture
// (BGRA8, premultiplied, opaque; row 0 at the top) for the compositor. It never goes back: asking for times
// that increase is cheap, and asking for an earlier time gives the frame already held.
//
// The frame showing at t is the last frame whose output time is at or before t (one microsecond of slack);
// where a clip begins between two frames of its file, the earlier one shows from the clip's start. Past the
// end of the composition the last frame shows again; where the composition shows no picture (the camera
// before it started or after it stopped) there is no frame.
//
// Decoding and the conversion to BGRA (BT.709 unless the file is tagged otherwise) run on the caller's thread;
// the upload is a job on the device's render thread. A frame is converted and uploaded only when it is asked
// for, at most once, and skipped frames cost only their decoding.
//
// One caller at a time, on any one thread but never the render thread (texture() waits for the upload job).
class FrameSource {
public:
    // Opens the composition's first file. Throws FrameSourceError: noVideoTrack when the composition has no
    // picture or its first file holds none; cannotRead with the media layer's sentence when the file cannot be
    // opened or decoded. A later file that cannot be read shows as the end of its clip (logged). A decoder already
    // opened for the first file (VideoDecoderAhead) is used in place of opening it again; one for another file is
    // dropped.
    FrameSource(CutComposition composition, std::shared_ptr<GpuDevice> device,
        std::unique_ptr<VideoDecoder> opened = nullptr);
    ~FrameSource();

    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // The texture of the frame showing at an output time in seconds (negative times count as 0), or nullptr
    // where no frame shows or the texture cannot be made. The source keeps two textures and fills them in turn
    // when a newer frame is asked for (new ones only when the picture size changes): a returned texture holds
    // its frame until the second call after it that moves to a newer frame, so a frame can be drawn from one
    // while the next is uploaded into the other without waiting for that drawing. GPU work queued before a
    // call reads the old pixels in any case, since the render thread runs jobs in order.
    std::shared_ptr<Texture> texture(double time);

    // Moves to an output time from wherever the source stands, backwards too, and gives the frame showing there
    // as texture() does. The decoder goes to the key frame before the time and decodes on up to the frame; a
    // time a little ahead (under 2 s) is reached by decoding on. With a tolerance (seconds) it stops at the
    // first frame within that distance of the time: the frame held already, the key frame or the first decoded
    // frame that is close enough; without one it is exact.
    // `giveUp`, when given, is asked before each frame the seek decodes; once it answers true the seek stops
    // there and gives nullptr with gaveUp() true, nothing converted or uploaded: the source then stands at the
    // last frame it decoded, and a later move reads on from there as from any frame.
    std::shared_ptr<Texture> seek(double time, double tolerance = 0, const std::function<bool()>& giveUp = {});
    // Whether the last seek() gave up.
    bool gaveUp() const noexcept { return m_gaveUp; }

    // A quick first answer to a move that needs the decoder to seek (backwards, or 2 s or more ahead): seeks to
    // the key frame before the time and gives the first frame decoded there, as texture() does; a seek() to
    // the same time then decodes on from it rather than seeking again. Nullptr, with nothing done, when the time
    // is reached by decoding on from where the source stands; nullptr too when the key frame lies before the
    // clip (a frame the edit cuts out never shows), the source then standing there all the same.
    std::shared_ptr<Texture> seekNear(double time);

    // Reads another composition of the same first file from now on, keeping what is open: the decoder where it
    // stands, the conversion and the textures. For an edit that changes only which parts of the files play
    // where (a split, a trim, clips moved), the next frames need no file opened again and, when the decoder
    // stands near the time asked for, no seek. The frame showing stays when the new composition plays it too
    // (at an output time that may differ); otherwise nothing shows until the next texture() or seek(). False,
    // with nothing changed, when the composition has no picture or begins with another file: such a
    // composition needs a source of its own.
    bool recompose(CutComposition composition);
    // Whether a source reading `from` takes `to` with recompose().
    static bool canRecompose(const CutComposition& from, const CutComposition& to);

    // The output time at which the frame showing now began to show; absent before the first frame.
    std::optional<double> frameTime() const;
    // The output time of the next frame already read ahead; absent when none is (a clip's end, the end, or after a
    // seek() that could tell without decoding it that the frame after its own is not due).
    std::optional<double> nextFrameTime() const;

    // The picture size of the composition's first file.
    QSize naturalSize() const noexcept { return m_naturalSize; }

    // Stops reading and lets the files go; the frame already showing stays.
    void cancelReading();

    // Readies what the next frame needs, for a reader to call when idle, so that the next frame (the first step of
    // a drag, the second frame played) finds it done:
    // - the second texture the frames to come are uploaded into, once the first frame has made the first. It is
    //   made with the upload context (made now if it was not), taking none of the render thread's time; not made
    //   when both are, on the render thread or where the driver has no upload context;
    // - the frame after the one showing, read ahead. The decoder's first frames after it opened are the slow ones
    //   (each of its threads starts on its first picture), so the reading that follows runs at its usual pace.
    // Does nothing before the first frame or after cancelReading().
    void prepareNextFrame();

    // Decodes on past the frame showing and keeps the pictures (up to 32 MiB of them), for a reader with nothing
    // to do after a scrub: the next step of a drag along the timeline finds its frames decoded. Stops as soon as
    // `stop` (asked before each frame) says so. Does nothing before the first frame or after cancelReading().
    void decodeAhead(const std::function<bool()>& stop);

    // The most pixels the whole picture of the frame at an output time is drawn over (the compositor's plate
    // enlarged by the zoom at that time); an empty size asks for the whole picture.
    using PictureNeed = std::function<QSizeF(double outputTime)>;
    // With a need, the frames converted from now on are reduced to a half or a quarter of their size where the
    // need leaves that many texels a pixel (kLeastTexelsPerPixel): a texture a fourth or a sixteenth the size
    // is converted, uploaded and sampled in that much less time, for pictures that show only a moment (a
    // scrub). Without one (as at first) every frame is converted whole. The need is called on the source's own
    // thread, for every frame converted. True when the frame showing now was converted at another size than
    // the new need asks: currentTexture() then converts it again.
    bool setPictureNeed(PictureNeed need);
    // The texture of the frame showing now, converted and uploaded if it is not (at the size the picture need
    // asks); nullptr before the first frame or where it cannot be made.
    std::shared_ptr<Texture> currentTexture();
    // Texels of the converted picture a pixel of the need at least keeps when it is reduced: a reduced picture
    // is magnified at most this little (it still shows softer than the whole one shrunk on the GPU).
    static constexpr double kLeastTexelsPerPixel = 0.9;
    // The picture is reduced by at most this much on each side.
    static constexpr int kMostReduction = 4;
    // How many times smaller on each side a picture of `picture` pixels is converted for a need of `need`
    // pixels: 1, 2 or 4.
    static int reductionFor(QSize picture, QSizeF need);

private:
    std::shared_ptr<Texture> seekTo(double time, double tolerance);
    // The frame showing at a time, as texture() gives it; without `readsAhead`, for a seek's answer: the frame is
    // uploaded without the one after it decoded first where the decoder tells that one is not due yet.
    std::shared_ptr<Texture> textureAt(double time, bool readsAhead);
    bool moveTo(double time, bool readsAhead = true);
    bool readsOnTo(double time, double tolerance) const;
    bool startAt(double time);
    int segmentAt(double due) const;
    bool showsPicture(double time) const;
    void enterSegment(int index);
    void openDecoder(const QString& file);
    // Reads the decoder's next frame of the clip into m_pending unless one is there; false at the clip's end.
    // `atOnce`: the frame is wanted now, not as one of a run (VideoDecoder::nextAtOnce).
    bool readAhead(bool atOnce = false);
    // Reads on until the frame read ahead is not due; without `readsAhead` it stops as soon as the decoder tells
    // the next frame cannot be due, leaving nothing read ahead.
    void readWithinSegment(double due, bool readsAhead = true);
    std::shared_ptr<Texture> upload();
    // The reduction the picture need asks of the current frame (1 without a need or a frame).
    int currentReduction() const;
    void replaceTexture(Texture& texture, const void* pixels, qsizetype stride);
    // A new texture of the frames' size from pixels (null: zeros), made with the upload context once there is one.
    std::shared_ptr<Texture> makeTexture(QSize size, const void* pixels, qsizetype stride);
    // The upload context, made the first time off the render thread; null on the render thread or without one.
    UploadContext* uploader();

    CutComposition m_composition;
    std::shared_ptr<GpuDevice> m_device;
    QSize m_naturalSize;

    std::unique_ptr<VideoDecoder> m_decoder;
    // Reading forward from the decoder's position gives the frame showing at any source time from here on.
    MediaTicks m_decoderValidFrom = 0;
    int m_segment = -1; // the clip being read; -1 before the first
    bool m_segmentDone = false;
    bool m_cancelled = false;
    std::optional<DecodedFrame> m_pending; // read ahead, not yet due
    std::optional<DecodedFrame> m_current; // showing now
    bool m_currentUploaded = false;
    // The time seekNear() last went to the key frame for, until the next seek().
    std::optional<double> m_startedFor;
    // The running seek()'s `giveUp` (null outside one, or without one), and whether it answered true.
    const std::function<bool()>* m_giveUp = nullptr;
    bool m_gaveUp = false;

    PictureNeed m_pictureNeed;
    int m_currentReduction = 1; // the reduction the current frame was converted at, once uploaded
    ScalerContext m_scaler;
    std::array<int, 4> m_scalerInput {}; // the width, height and pixel format it converts, and the reduction
    LargeBuffer m_pixels; // the current frame in BGRA, rows 64-byte aligned, reused
    std::vector<std::uint8_t> m_reducedPlanes; // a reduced frame's three planes before conversion, reused
    std::size_t m_pixelBytes = 0;
    std::array<std::shared_ptr<Texture>, 2> m_textures; // filled in turn
    // Makes and fills the textures from the caller's thread, so the render thread keeps drawing meanwhile; made
    // with the first texture, left null where the driver has none (the render thread uploads then).
    std::unique_ptr<UploadContext> m_uploader;
    bool m_uploaderTried = false;
    std::size_t m_textureIndex = 0; // the one holding the current frame
};

} // namespace tavrin
