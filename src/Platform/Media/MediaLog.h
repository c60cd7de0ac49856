#pragma once

#include <QString>

namespace tavrin {

// Sets FFmpeg up for this process, once; safe to call from any thread, any number of times. The media layer
// calls it before its first FFmpeg call.
// - FFmpeg's own messages go to the log category app.tavrin.recorder.media: warnings and errors only, each
//   distinct message once per process (numbers in a message do not make it distinct), so a fault that repeats
//   on every frame fills no log.
// - No single allocation of FFmpeg's may exceed 512 MiB. A damaged movie's header can declare tables of tens of
//   millions of entries, which FFmpeg would otherwise reserve in gigabytes before it finds the entries missing;
//   with the cap the file is refused as unreadable.
void prepareFfmpeg();

// FFmpeg's text for an error code (av_strerror), for an error's detail.
QString ffmpegErrorText(int code);

} // namespace tavrin
