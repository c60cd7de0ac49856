#pragma once

#include <QString>

namespace tavrin {

// Routes FFmpeg's own messages into the log category app.tavrin.recorder.media: warnings and errors only,
// each distinct message once per process (numbers in a message do not make it distinct), so a fault that
// repeats on every frame fills no log. Safe to call from any thread, any number of times; the media layer
// calls it before its first FFmpeg call.
void routeFfmpegLogging();

// FFmpeg's text for an error code (av_strerror), for an error's detail.
QString ffmpegErrorText(int code);

} // namespace tavrin
