/*
 * Exports a grey recording with a red and blue outside clip inserted into it, then decodes the MP4
 * and checks pixels and tone levels at chosen times. The two synthetic movies differ in colour and
 * pitch, so any sampled moment tells which source was playing. The capture and the outside movie
 * are written first, the clip is then imported and inserted, and the export is waited for before
 * the finished file is decoded.
 */
#include "Export/ClipImport.h"
#include "Project/ExportSettings.h"
#include "Export/VideoExporter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Render/RenderEngine.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ProjectBundles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

using namespace test;

// A clip imported from an outside movie plays where the edit puts it in the exported MP4: its picture and its
// sound between the two halves of the recording, the recording's before and after.
TEST(ImportedClipExport, TheClipsPictureAndSoundAreWhereTheEditPutsThem)
{
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    ASSERT_TRUE(compositor) << "no compositor";
    QTemporaryDir folder;

    // A 4 s grey recording with a 440 Hz tone.
    RecordingProject project = makeProject(folder.filePath(QStringLiteral("Edit.tavrin")), 4, true, false);
    SyntheticMovie capture;
    capture.frameCount = 120;
    capture.fragmented = true;
    capture.paintFrame = [size = capture.size](int) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        return image;
    };
    capture.tones.push_back({ 440, 0.5, SyntheticMovie::AudioCodec::PcmFloat });
    capture.write(project.path(RecordingProject::captureFile));

    // A 1 s outside clip, red left and blue right, with a 1000 Hz tone, inserted at 2 s.
    SyntheticMovie outside;
    outside.size = QSize(128, 96);
    outside.frameCount = 30;
    outside.paintFrame = [size = outside.size](int) { return splitFrame(size, Qt::red, Qt::blue); };
    outside.tones.push_back({ 1000, 0.5 });
    const QString source = folder.filePath(QStringLiteral("Outside.mp4"));
    outside.write(source);
    const ClipSegment clip = *ClipImport::makeClipNow(source, project);
    // Inserting at 2 s splits the recording: output 0 to 2 s is its first half, 2 to 3 s the clip
    // and 3 to 5 s the rest, so 4 s become 5 s.
    project.edits.insert(clip, 2);
    ASSERT_NEAR(project.outputDuration(), 5, 0.02);

    ExportSettings settings = ExportSettings::defaultSettings();
    settings.videoQuality = VideoQuality::p720;
    settings.videoFrameRate = 30;
    settings.includeAudio = true;
    const QString destination = folder.filePath(QStringLiteral("edit.mp4"));
    VideoExporter::exportMovie(project, settings, destination, compositor, QImage(), {}).waitForFinished();
    ASSERT_NEAR(MediaProbe::of(destination).duration, 5, 0.1);

    const MovieVideo video = decodeMovieVideo(destination, true);
    ASSERT_FALSE(video.images.empty());
    // Picks the frame with the nearest timestamp; on a tie the earlier one stays, as the
    // comparison is strict. The index found in times is used on images, which must not be empty.
    const auto frameAt = [&](double time) -> const QImage& {
        size_t best = 0;
        for (size_t i = 0; i < video.times.size(); ++i) {
            if (std::fabs(video.times[i] - time) < std::fabs(video.times[best] - time))
                best = i;
        }
        return video.images[best];
    };
    const int y = video.size.height() / 2;
    // Red meets blue in the middle of the clip, so both points stay 15 % of the width away from
    // that seam, where scaling and compression blend the colours.
    const int left = video.size.width() * 35 / 100, right = video.size.width() * 65 / 100;
    for (const double time : { 1.0, 3.5 }) {
        SCOPED_TRACE(time);
        EXPECT_TRUE(colourNear(frameAt(time).pixel(left, y), QColor(128, 128, 128), 24));
        EXPECT_TRUE(colourNear(frameAt(time).pixel(right, y), QColor(128, 128, 128), 24));
    }
    EXPECT_TRUE(colourNear(frameAt(2.5).pixel(left, y), Qt::red, 40));
    EXPECT_TRUE(colourNear(frameAt(2.5).pixel(right, y), Qt::blue, 40));

    const MovieSound sound = decodeMovieSound(destination, 0);
    // The windows stay 0.2 s clear of the cuts at 2 s and 3 s, where encoding smears one tone into
    // the other. Testing for the absent pitch as well catches a source that is mixed over the
    // other instead of replaced by it.
    EXPECT_GT(sound.toneAmplitude(0.5, 1.8, 440), 0.3);
    EXPECT_LT(sound.toneAmplitude(0.5, 1.8, 1000), 0.05);
    EXPECT_GT(sound.toneAmplitude(2.2, 2.8, 1000), 0.3);
    EXPECT_LT(sound.toneAmplitude(2.2, 2.8, 440), 0.05);
    EXPECT_GT(sound.toneAmplitude(3.2, 4.8, 440), 0.3);
}

} // namespace
} // namespace tavrin
