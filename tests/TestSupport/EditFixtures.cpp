/*
 * Builds edit, audio and recording values for tests, setting the fields a test varies and leaving
 * the rest at their types' defaults.
 */
#include "TestSupport/EditFixtures.h"

namespace tavrin::test {

Annotation annotation(double start, double end, bool isSubtitle)
{
    Annotation a;
    a.start = start;
    a.end = end;
    a.isSubtitle = isSubtitle;
    return a;
}

AudioTrack track(double start, double duration, QString source, AudioOrigin origin)
{
    AudioTrack t;
    t.source = std::move(source);
    t.label = origin == AudioOrigin::narration ? QStringLiteral("Narration 1") : QStringLiteral("Song");
    t.origin = origin;
    t.start = start;
    t.duration = duration;
    return t;
}

ClipSegment clip(double start, double end, double speed, std::optional<QString> source)
{
    ClipSegment c;
    c.start = start;
    c.end = end;
    c.speed = speed;
    c.source = std::move(source);
    return c;
}

CaptureMetadata metadata(bool hasSystemAudio, bool hasMicrophone, bool hasCamera)
{
    CaptureMetadata m;
    m.createdAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC);
    m.duration = 12.5;
    // Pixels are points times scale, 1440 × 2 = 2880 and 900 × 2 = 1800, so these three change
    // together.
    m.pixelSize = QSizeF(2880, 1800);
    m.pointSize = QSizeF(1440, 900);
    m.scale = 2;
    m.frameRate = 60;
    m.target = CaptureTarget::Display{1};
    m.hasSystemAudio = hasSystemAudio;
    m.hasMicrophone = hasMicrophone;
    m.hasCamera = hasCamera;
    return m;
}

RecordingProject project(const QString& url, const CaptureMetadata& metadata)
{
    RecordingProject p;
    p.url = url;
    p.metadata = metadata;
    // The edits start from the metadata's own duration, 12.5 s with the default argument, so
    // recording and edit agree on the length.
    p.edits = EditState::initial(metadata.duration);
    return p;
}

} // namespace tavrin::test
