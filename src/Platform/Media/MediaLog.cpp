#include "Platform/Media/MediaLog.h"

#include "Support/Log.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

namespace tavrin {
namespace {

// The largest single allocation FFmpeg may make: well above the largest picture it decodes or encodes here (a
// 16384 by 16384 frame in 4:2:0 is 384 MiB).
constexpr std::size_t kMaxAllocation = std::size_t(512) << 20;

// Distinct messages remembered; past this many, FFmpeg's messages are no longer logged at all.
constexpr std::size_t kMaxDistinctMessages = 500;

struct LogState {
    std::mutex mutex;
    std::unordered_set<std::string> seen; // guarded by mutex
    bool saturated = false; // guarded by mutex
};

LogState& logState()
{
    static LogState state;
    return state;
}

// The message with every run of digits reduced to one '#': "frame 12 corrupt" and "frame 13 corrupt"
// are the same condition.
std::string conditionKey(const std::string& line)
{
    std::string key;
    key.reserve(line.size());
    for (char c : line) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit)
            key += c;
        else if (key.empty() || key.back() != '#')
            key += '#';
    }
    return key;
}

void ffmpegLogCallback(void* object, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_WARNING)
        return;
    // FFmpeg sometimes writes one line in several calls; the pieces are joined per thread.
    thread_local std::string pending;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (pending.empty() && object) {
        const AVClass* avClass = *static_cast<const AVClass* const*>(object);
        const char* name = avClass && avClass->item_name ? avClass->item_name(object) : nullptr;
        if (name && std::strcmp(name, "NULL") == 0)
            name = avClass->class_name;
        if (name)
            pending = std::string("[") + name + "] ";
    }
    pending += text;
    if (pending.empty() || pending.back() != '\n')
        return;
    std::string line = std::move(pending);
    pending.clear();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();

    LogState& state = logState();
    {
        std::lock_guard lock(state.mutex);
        if (state.saturated)
            return;
        if (state.seen.size() >= kMaxDistinctMessages) {
            state.saturated = true;
            qCWarning(log::media) << "FFmpeg reported more distinct problems; further ones are not logged";
            return;
        }
        if (!state.seen.insert(conditionKey(line)).second)
            return;
    }
    if (level <= AV_LOG_ERROR)
        qCCritical(log::media).noquote() << "FFmpeg:" << QString::fromUtf8(line.c_str());
    else
        qCWarning(log::media).noquote() << "FFmpeg:" << QString::fromUtf8(line.c_str());
}

} // namespace

void prepareFfmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(ffmpegLogCallback);
        av_max_alloc(kMaxAllocation);
    });
}

QString ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return QStringLiteral("FFmpeg error %1").arg(code);
    return QString::fromUtf8(text);
}

} // namespace tavrin
