#include "Platform/Media/MediaLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QStringList>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

struct Captured {
    QtMsgType type;
    QString text;
};

std::vector<Captured>* g_captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_captured && QLatin1String(context.category) == QLatin1String("app.tavrin.recorder.media"))
        g_captured->push_back({ type, text });
}

} // namespace

// FFmpeg's warnings and errors reach the media category once per condition; its chatter does not.
TEST(MediaLog, RoutesFfmpegWarningsOncePerCondition)
{
    prepareFfmpeg();
    // The log remembers the conditions it reported for the whole process: a run of its own (--gtest_repeat) names
    // conditions of its own. Letters, since digits do not tell conditions apart.
    static int runs = 0;
    QByteArray tag("tavrin-log-test-");
    for (int n = runs++; n >= 0; n = n / 26 - 1)
        tag.append(char('a' + n % 26));
    const char* const t = tag.constData();
    std::vector<Captured> captured;
    g_captured = &captured;
    const QtMessageHandler previous = qInstallMessageHandler(capture);

    av_log(nullptr, AV_LOG_INFO, "%s: opened %d streams\n", t, 2);
    av_log(nullptr, AV_LOG_DEBUG, "%s: packet %d\n", t, 7);
    for (int frame = 1; frame <= 50; ++frame)
        av_log(nullptr, AV_LOG_WARNING, "%s: frame %d is late\n", t, frame);
    av_log(nullptr, AV_LOG_ERROR, "%s: cannot read %s\n", t, "a.mov");
    av_log(nullptr, AV_LOG_ERROR, "%s: cannot read %s\n", t, "b.mov");
    av_log(nullptr, AV_LOG_WARNING, "%s: one line ", t);
    av_log(nullptr, AV_LOG_WARNING, "in two calls\n");

    qInstallMessageHandler(previous);
    g_captured = nullptr;

    QStringList texts;
    for (const Captured& message : captured)
        texts << message.text;
    ASSERT_EQ(captured.size(), 4u) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(captured[0].type, QtWarningMsg);
    EXPECT_TRUE(captured[0].text.endsWith(QLatin1String(tag + ": frame 1 is late")));
    EXPECT_EQ(captured[1].type, QtCriticalMsg);
    EXPECT_TRUE(captured[1].text.endsWith(QLatin1String("cannot read a.mov")));
    EXPECT_TRUE(captured[2].text.endsWith(QLatin1String("cannot read b.mov")));
    EXPECT_TRUE(captured[3].text.endsWith(QLatin1String(tag + ": one line in two calls")));
}
