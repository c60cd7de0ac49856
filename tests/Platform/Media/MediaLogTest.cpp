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
    std::vector<Captured> captured;
    g_captured = &captured;
    const QtMessageHandler previous = qInstallMessageHandler(capture);

    av_log(nullptr, AV_LOG_INFO, "tavrin-log-test: opened %d streams\n", 2);
    av_log(nullptr, AV_LOG_DEBUG, "tavrin-log-test: packet %d\n", 7);
    for (int frame = 1; frame <= 50; ++frame)
        av_log(nullptr, AV_LOG_WARNING, "tavrin-log-test: frame %d is late\n", frame);
    av_log(nullptr, AV_LOG_ERROR, "tavrin-log-test: cannot read %s\n", "a.mov");
    av_log(nullptr, AV_LOG_ERROR, "tavrin-log-test: cannot read %s\n", "b.mov");
    av_log(nullptr, AV_LOG_WARNING, "tavrin-log-test: one line ");
    av_log(nullptr, AV_LOG_WARNING, "in two calls\n");

    qInstallMessageHandler(previous);
    g_captured = nullptr;

    QStringList texts;
    for (const Captured& message : captured)
        texts << message.text;
    ASSERT_EQ(captured.size(), 4u) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(captured[0].type, QtWarningMsg);
    EXPECT_TRUE(captured[0].text.endsWith(QLatin1String("tavrin-log-test: frame 1 is late")));
    EXPECT_EQ(captured[1].type, QtCriticalMsg);
    EXPECT_TRUE(captured[1].text.endsWith(QLatin1String("cannot read a.mov")));
    EXPECT_TRUE(captured[2].text.endsWith(QLatin1String("cannot read b.mov")));
    EXPECT_TRUE(captured[3].text.endsWith(QLatin1String("tavrin-log-test: one line in two calls")));
}
