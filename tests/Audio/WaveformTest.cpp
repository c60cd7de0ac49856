#include "Audio/WaveformStore.h"
#include "TestSupport/Printers.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin {
namespace {

using namespace test;

class WaveformTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QTemporaryDir m_dir;
};

// How many peaks a track gives: about 1200 for anything long enough, one a sample below that.
TEST_F(WaveformTest, PeakCountsFollowTheLength)
{
    struct Case {
        double seconds;
        int sampleRate;
        size_t peaks;
    };
    // 1 s at 8 kHz: 8000 samples in buckets of 6 are 1333 full ones and a partial one of 2; 10 s at 48 kHz decode
    // to 80000 samples at 8 kHz, in buckets of 66.
    const Case cases[] = { { 1, 8000, 1334 }, { 0.1, 8000, 800 }, { 10, 48000, 1213 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const QString path = file(QStringLiteral("tone-%1.wav").arg(c.seconds));
        writeMonoWav(path, { { 440, c.seconds } }, 0.5, c.sampleRate);
        const std::vector<float> peaks = Waveform::peaksOf(path, 0);
        EXPECT_EQ(peaks.size(), c.peaks);
        EXPECT_FLOAT_EQ(*std::max_element(peaks.begin(), peaks.end()), 1.0f);
    }
}

TEST_F(WaveformTest, MissingTracksAndUnreadableFilesGiveNoPeaks)
{
    const QString tone = file(QStringLiteral("tone.wav"));
    writeMonoWav(tone, { { 440, 0.5 } }, 0.5, 8000);
    const QString twoTracks = file(QStringLiteral("two.mov"));
    writeToneMovie(twoTracks, 0.5, { 440, 880 });
    const QString text = file(QStringLiteral("notes.wav"));
    writeFile(text, "not a sound");
    EXPECT_TRUE(Waveform::peaksOf(tone, 1).empty());
    EXPECT_TRUE(Waveform::peaksOf(tone, -1).empty());
    EXPECT_TRUE(Waveform::peaksOf(twoTracks, 2).empty());
    EXPECT_FALSE(Waveform::peaksOf(twoTracks, 1).empty());
    EXPECT_TRUE(Waveform::peaksOf(text, 0).empty());
    EXPECT_TRUE(Waveform::peaksOf(file(QStringLiteral("missing.wav")), 0).empty());
}

TEST(WaveformNormalising, GainIsCappedAndSilenceStays)
{
    struct Case {
        std::vector<float> in;
        std::vector<float> out;
    };
    const Case cases[] = {
        { {}, {} },
        { { 0, 0.0001f, 0, 0.00002f }, { 0, 0.0001f, 0, 0.00002f } }, // digital silence
        { { 0.005f, 0.01f }, { 0.1f, 0.2f } }, // lifted 20 times, not 100
        { { 0.2f, 0.9f, 0.5f }, { 0.2f / 0.9f, 1, 0.5f / 0.9f } },
        { { 0.5f, 0.25f }, { 1, 0.5f } },
    };
    for (const Case& c : cases) {
        const std::vector<float> out = Waveform::normalised(c.in);
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-6) << i;
    }
}

// The store answers at once, computes each file and track once on a pool thread, and keeps what it got, an
// empty result included.
TEST_F(WaveformTest, StoreComputesOnceAndCaches)
{
    const QString tone = file(QStringLiteral("tone.wav"));
    writeMonoWav(tone, { { 440, 1 } }, 0.5, 8000);
    WaveformStore store;
    int loaded = 0;
    QObject::connect(&store, &WaveformStore::loaded, [&] { ++loaded; });

    EXPECT_EQ(store.waveform(tone, 0), Waveform::pending());
    const QString otherSpelling = QDir(m_dir.path()).filePath(QStringLiteral("./sub/../tone.wav"));
    EXPECT_EQ(store.waveform(otherSpelling, 0), Waveform::pending());
    EXPECT_EQ(store.waveform(tone, 5), Waveform::pending());
    ASSERT_TRUE(waitFor(
        [&] {
            QCoreApplication::processEvents();
            return loaded >= 2;
        },
        60));
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded, 2);

    EXPECT_EQ(store.waveform(otherSpelling, 0).peaks, Waveform::peaksOf(tone, 0));
    EXPECT_EQ(store.waveform(tone, 0).peaks.size(), 1334u);
    EXPECT_TRUE(store.waveform(tone, 5).peaks.empty());
    // Cached, the empty one too: nothing is computed again.
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded, 2);
}

} // namespace
} // namespace tavrin
