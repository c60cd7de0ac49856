#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace tavrin {

// The frames of one movie for a scrubbing thumbnail: one decoder of the movie, kept open on a pool thread while
// the pointer is over the thumbnail, and closed when it leaves or the thumbnail goes off screen.
//
// request() replaces the request still waiting (a move of the pointer makes the one before it pointless); only
// the result of the newest request is delivered (frameReady), so a slow decode never shows an older position
// after a newer one. The frame for time t is the first one decoded at or after t − 0.2 s, reading from the key
// frame before t (the last frame when the movie ends first), turned upright by the movie's rotation and scaled
// to fit within 320 × 320. A movie that cannot be opened or read delivers nothing. A newer request stops the
// decoding for an older one between two frames.
//
// Made and used on the main thread; frameReady arrives there. Work already running when the object goes keeps
// only shared state alive and delivers nowhere.
class ScrubFrames : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxSide = 320;
    static constexpr double kTolerance = 0.2;

    explicit ScrubFrames(QString moviePath, QObject* parent = nullptr);
    ~ScrubFrames() override;

    // Asks for the frame at seconds (negative reads as 0). keepOpen: the decoder stays open after this request
    // (the pointer is over the thumbnail); otherwise it is closed once the request is served.
    void request(double seconds, bool keepOpen);
    // Drops the waiting request, ignores the running one and closes the decoder once it is idle.
    void cancel();

    // The decoder is open now (for the tests of the thumbnail's life).
    bool isOpen() const;
    // Requests handed to the decoder so far, and the time of the last one (for the tests).
    int served() const;
    double lastServedTime() const;

    // The frame at seconds, read from the file at once on the caller's thread (the same rule as above); a null
    // image when it cannot be read.
    static QImage frameAt(const QString& moviePath, double seconds);

signals:
    void frameReady(const QImage& frame, double seconds);
    // A request that needs a seek first delivers the key frame before its time, while the frame itself is being
    // decoded (unless that key frame already is the frame); the same newest-request rule applies.
    void frameNearby(const QImage& frame, double seconds);

private:
    struct Session;
    void start();

    std::shared_ptr<Session> m_session;
    quint64 m_generation = 0;
};

} // namespace tavrin
