// The projects and pictures the UI dump's editor sections draw: the arrow maker, the timeline project, the audio
// fixture made with the real speech tool, mux and import, and the sample logo and badge.
#include "Audio/WaveformStore.h"
#include "Project/RecordingProject.h"
#include "SelfTest/SelfTestFixture.h"
#include "SelfTest/UIPreviewFixtures.h"
#include "TestSupport/Printers.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// A project whose output lasts `seconds`: one clip of the fixture's recording.
RecordingProject lasting(double seconds)
{
    RecordingProject project;
    ClipSegment clip;
    clip.end = seconds;
    project.edits.cuts.segments = { clip };
    return project;
}

struct Span {
    double start;
    double end;
};

void expectSpan(const Annotation& annotation, Span span, const std::string& what)
{
    EXPECT_NEAR(annotation.start, span.start, 1e-9) << what;
    EXPECT_NEAR(annotation.end, span.end, 1e-9) << what;
}

// The codec types of a movie's streams, in order, as ffprobe reads them.
QStringList streamTypes(const QString& movie)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_type"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), movie });
    EXPECT_TRUE(probe.waitForFinished(60'000));
    return QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The arrow of the arrow picture over outputs of several lengths, and its fixed look.
TEST(UiDumpFixtures, ArrowMakerKeepsItsThreeSecondsInsideTheOutput)
{
    const struct {
        double output;
        Span span;
    } cases[] = { { 0, { 0, 0 } }, { 2, { 0, 2 } }, { 4, { 1, 4 } }, { 10, { 2, 5 } } };
    for (const auto& c : cases) {
        const Annotation arrow = UIPreviewDump::arrow(lasting(c.output), QPointF(0.1, 0.2), QPointF(0.3, 0.4));
        expectSpan(arrow, c.span, "output " + std::to_string(c.output));
        EXPECT_EQ(arrow.kind, AnnotationKind::arrow);
        EXPECT_EQ(arrow.from, QPointF(0.1, 0.2));
        EXPECT_EQ(arrow.to, QPointF(0.3, 0.4));
        EXPECT_DOUBLE_EQ(arrow.size, 0.03);
        EXPECT_FALSE(arrow.anchoredToContent);
        EXPECT_EQ(arrow.color, (OrvelColor { 1, 59 / 255.0, 48 / 255.0, 1 }));
    }
}

// The timeline project of the 6-s fixture and of a 4-s one: three clips and four annotations, the placed shapes
// held inside the output.
TEST(UiDumpFixtures, TimelineProjectCutsThreeClipsAndPlacesFourAnnotations)
{
    const struct {
        double duration;
        std::vector<Span> clips;
        Span rectangle;
        Span arrow;
    } cases[] = {
        { 6, { { 0, 1.6 }, { 1.6, 3.4 }, { 3.4, 6 } }, { 1.4, 4.4 }, { 3.0, 6.0 } },
        { 4, { { 0, 1.6 }, { 1.6, 3.4 }, { 3.4, 4 } }, { 1, 4 }, { 1, 4 } },
    };
    for (const auto& c : cases) {
        RecordingProject fixture = lasting(c.duration);
        fixture.metadata.duration = c.duration;
        const RecordingProject before = fixture;
        const RecordingProject project = UIPreviewDump::timelineProject(fixture);
        const std::string what = "fixture of " + std::to_string(c.duration) + " s";
        EXPECT_EQ(fixture.edits, before.edits) << what;
        const std::vector<ClipSegment>& clips = project.edits.cuts.segments;
        ASSERT_EQ(clips.size(), c.clips.size()) << what;
        for (size_t i = 0; i < clips.size(); ++i) {
            EXPECT_NEAR(clips[i].start, c.clips[i].start, 1e-9) << what << " clip " << i;
            EXPECT_NEAR(clips[i].end, c.clips[i].end, 1e-9) << what << " clip " << i;
            EXPECT_EQ(clips[i].speed, 1) << what;
        }
        const std::vector<Annotation>& annotations = project.edits.annotations;
        ASSERT_EQ(annotations.size(), 4u) << what;
        EXPECT_EQ(annotations[0].text, QStringLiteral("Open the settings"));
        expectSpan(annotations[0], { 0.4, 2.4 }, what);
        EXPECT_EQ(annotations[1].kind, AnnotationKind::rectangle);
        expectSpan(annotations[1], c.rectangle, what + " rectangle");
        EXPECT_EQ(annotations[1].from, QPointF(0.56, 0.18));
        EXPECT_EQ(annotations[2].text, QStringLiteral("Then pick a preset"));
        EXPECT_EQ(annotations[2].backdrop, std::nullopt);
        expectSpan(annotations[2], { 3.0, 5.2 }, what);
        EXPECT_EQ(annotations[3].kind, AnnotationKind::arrow);
        expectSpan(annotations[3], c.arrow, what + " arrow");
        EXPECT_EQ(annotations[3].to, QPointF(0.44, 0.44));

        const RecordingProject speed = UIPreviewDump::speedProject(project);
        ASSERT_EQ(speed.edits.cuts.segments.size(), c.clips.size());
        EXPECT_EQ(speed.edits.cuts.segments[0].speed, 0.5);
        EXPECT_EQ(speed.edits.cuts.segments[1].speed, 1);
        EXPECT_EQ(speed.edits.cuts.segments[2].speed, 2);
        EXPECT_EQ(project.edits.cuts.segments[2].speed, 1);
    }
}

// The audio fixture with Festival, the mux and the import: a movie of one picture and two sounds, three audio rows
// with waveforms, a leftover bundle replaced, and the copied project.json still the source's.
TEST(UiDumpFixtures, AudioFixtureSpeaksMuxesAndImportsTheNarration)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const RecordingProject source = UIPreviewDump::timelineProject(SelfTest::makeFixture(scratch.path()));
    const QString bundle = QDir(scratch.path()).filePath(QStringLiteral("Audio.tavrin"));
    test::writeFile(QDir(bundle).filePath(QStringLiteral("leftover.txt")), "from an earlier run");
    const QByteArray manifest = test::fileBytes(source.path(RecordingProject::manifestFile));

    const RecordingProject fixture = UIPreviewDump::makeAudioFixture(source, scratch.path());

    EXPECT_EQ(fixture.url, bundle);
    EXPECT_FALSE(QFile::exists(QDir(bundle).filePath(QStringLiteral("leftover.txt"))));
    EXPECT_EQ(streamTypes(fixture.path(RecordingProject::captureFile)),
        (QStringList { QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("audio") }));
    EXPECT_EQ(test::fileBytes(fixture.path(RecordingProject::manifestFile)), manifest);
    EXPECT_TRUE(fixture.metadata.hasSystemAudio);
    EXPECT_TRUE(fixture.metadata.hasMicrophone);
    EXPECT_TRUE(fixture.edits.audio.microphone.isMuted);

    const std::vector<AudioRow> rows = fixture.edits.audioRows(fixture);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, QStringLiteral("System audio"));
    EXPECT_EQ(rows[1].label, QStringLiteral("Microphone"));
    EXPECT_TRUE(rows[1].isMuted);
    EXPECT_EQ(rows[2].label, QStringLiteral("Narration 1"));
    EXPECT_NEAR(rows[2].start, 1.4, 1e-9);
    EXPECT_GT(rows[2].duration, 1);
    ASSERT_EQ(fixture.edits.audio.added.size(), 1u);
    EXPECT_EQ(fixture.edits.audio.added[0].origin, AudioOrigin::narration);
    // The speech files are what their names say: RIFF WAVE.
    for (const char* spoken : { "ui-system.wav", "ui-mic.wav" })
        EXPECT_EQ(test::fileBytes(QDir(scratch.path()).filePath(QLatin1String(spoken))).left(4), "RIFF") << spoken;
    for (const AudioRow& row : rows)
        EXPECT_FALSE(WaveformStore::shared().waveform(row.file, row.fileTrack).peaks.empty())
            << row.label.toStdString();

    // What the source holds on disk is untouched.
    EXPECT_FALSE(QDir(source.path(RecordingProject::audioFolder)).exists());
}

// The logo and badge: their sizes, transparent corners, and the colours inside their shapes.
TEST(UiDumpFixtures, LogoAndBadgeAreDrawnOnATransparentGround)
{
    // Their faces are the set-up's, never a stand-in the machine would offer.
    for (const char* family : { "Liberation Sans", "Inter" })
        EXPECT_EQ(QFontInfo(QFont(QLatin1String(family))).family(), QLatin1String(family));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sample-logo.png"));
    EXPECT_EQ(UIPreviewDump::writeSampleLogo(path), path);
    const QImage logo = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(logo.size(), QSize(420, 120));
    for (const QPoint corner : { QPoint(0, 0), QPoint(419, 0), QPoint(0, 119), QPoint(419, 119), QPoint(8, 8) })
        EXPECT_EQ(qAlpha(logo.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(logo.pixel(20, 60), qRgb(92, 71, 242)); // the violet square
    EXPECT_EQ(logo.pixel(60, 60), qRgb(255, 255, 255)); // the white disc
    int lettering = 0; // dark pixels of "Acme"
    for (int x = 136; x < 420; ++x)
        for (int y = 0; y < 120; ++y)
            lettering += qAlpha(logo.pixel(x, y)) == 255 && qRed(logo.pixel(x, y)) < 40;
    EXPECT_GT(lettering, 2000);

    const QImage badge = QImage::fromData(UIPreviewDump::makeBadgePNG(), "png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(badge.size(), QSize(480, 200));
    for (const QPoint corner :
        { QPoint(0, 0), QPoint(479, 0), QPoint(0, 199), QPoint(479, 199), QPoint(12, 12), QPoint(240, 3) })
        EXPECT_EQ(qAlpha(badge.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // The gradient: violet at the bottom left, pink at the top right; white letters in the middle row.
    const QRgb bottomLeft = badge.pixel(30, 180);
    const QRgb topRight = badge.pixel(450, 20);
    EXPECT_LT(qRed(bottomLeft), 80);
    EXPECT_GT(qRed(topRight), 180);
    int white = 0;
    for (int x = 0; x < 480; ++x)
        white += badge.pixel(x, 100) == qRgb(255, 255, 255);
    EXPECT_GT(white, 40);
}
