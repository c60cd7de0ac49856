#pragma once

#include "Support/ThumbnailSource.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

template <typename T> class QFutureWatcher;

namespace tavrin {

// The picture of one file on screen, fed by a ThumbnailSource: what the source has cached for the file at the
// slot's size from the first moment (so a rebuilt or scrolled-back view shows it without a placeholder), a fetch
// of at most pixelSize() pixels while the slot is shown, nothing fetched while it is hidden, and, when the file,
// its version or the size changes, the previous picture kept until the new one arrives.
//
// Each time the slot is shown, and at each change of its reload key or size while shown, one job runs: the cached
// thumbnail when there is one (no fetch), else the source's fetch, whose result replaces the picture (null for
// an unreadable file: the placeholder). Hiding the slot or a newer job drops a running one; a decode that had
// not begun is skipped. The source must outlive the slot. Main thread.
class ThumbnailSlot : public QObject {
    Q_OBJECT

public:
    // The size of a slot that is not told what it shows.
    static constexpr int kPixelSize = 480;
    // Sizes are asked in steps of this many pixels, so that a view a few pixels wider or narrower (a scroll bar
    // come or gone) keeps its pictures.
    static constexpr int kPixelStep = 64;

    // version: any number that changes when the file is written again in place (a preview's write date in
    // seconds); none for files that never change. pixelSize: the longer side asked, in device pixels.
    ThumbnailSlot(ThumbnailSource& source, const QString& path, std::optional<double> version = std::nullopt,
        int pixelSize = kPixelSize, QObject* parent = nullptr);
    ~ThumbnailSlot() override;

    const QString& path() const { return m_path; }
    // The path, "#", then the version in seconds (0 without one). A new key while shown fetches again.
    QString reloadKey() const;
    void setFile(const QString& path, std::optional<double> version = std::nullopt);

    int pixelSize() const { return m_pixelSize; }
    // A new size while shown fetches again; while hidden, the picture cached at that size (if any) replaces the one
    // held, so a view sized before it shows draws the right one in its first frame.
    void setPixelSize(int pixelSize);
    // The size to ask for a picture whose longer side is shown over that many device pixels: rounded up to the
    // next step, at least one step.
    static int pixelSizeFor(double shownPixels);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // A fetch is under way.
    bool isLoading() const { return m_watcher != nullptr; }

    // Null while no picture is known.
    const QImage& image() const { return m_image; }

signals:
    void imageChanged();

private:
    void start();
    void stop();
    void setImage(const QImage& image);

    ThumbnailSource& m_source;
    QString m_path;
    std::optional<double> m_version;
    int m_pixelSize;
    QImage m_image;
    bool m_shown = false;
    QFutureWatcher<QImage>* m_watcher = nullptr;
};

} // namespace tavrin
