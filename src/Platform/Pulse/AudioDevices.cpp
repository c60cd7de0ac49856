/*
 * Takes one snapshot of the server's sources and defaults, then answers every question from that
 * copy without contacting the server again. AudioDevices::query() sends its requests one after
 * another with the mainloop lock held, and the callbacks fill a Query on its stack and signal the
 * loop. The server request must come before the sink request, which needs the default sink's name.
 */
#include "Platform/Pulse/AudioDevices.h"

#include "Platform/Pulse/PulseContext.h"

#include <pulse/pulseaudio.h>

namespace tavrin {

namespace {

struct Query {
    pa_threaded_mainloop* loop = nullptr;
    QList<AudioSourceInfo> sources;
    QString defaultSink;
    QString defaultSource;
    QString defaultSinkMonitor;
};

void onServer(pa_context*, const pa_server_info* info, void* data)
{
    auto* query = static_cast<Query*>(data);
    // A failed request gives a null info: the names stay empty, and the signal below is still
    // sent.
    if (info) {
        query->defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        query->defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
    }
    pa_threaded_mainloop_signal(query->loop, 0);
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* query = static_cast<Query*>(data);
    // A list callback runs once per entry with eol 0, then once more with eol nonzero at the end
    // or on an error, so only that last call signals.
    if (!eol && info)
        query->sources.append({QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                               info->monitor_of_sink != PA_INVALID_INDEX});
    if (eol)
        pa_threaded_mainloop_signal(query->loop, 0);
}

void onSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* query = static_cast<Query*>(data);
    if (!eol && info && info->monitor_source_name)
        query->defaultSinkMonitor = QString::fromUtf8(info->monitor_source_name);
    if (eol)
        pa_threaded_mainloop_signal(query->loop, 0);
}

} // namespace

AudioDevices AudioDevices::query()
{
    const std::unique_ptr<PulseContext> pulse = PulseContext::connect();
    Query query;
    query.loop = pulse->loop();
    {
        PulseContext::Lock lock(*pulse);
        pulse->wait(pa_context_get_server_info(pulse->context(), onServer, &query));
        pulse->wait(pa_context_get_source_info_list(pulse->context(), onSource, &query));
        // Without a default sink there is nothing to look up, and systemAudioSource() stays empty.
        if (!query.defaultSink.isEmpty())
            pulse->wait(pa_context_get_sink_info_by_name(pulse->context(), query.defaultSink.toUtf8().constData(),
                                                         onSink, &query));
    }
    AudioDevices devices;
    devices.m_sources = query.sources;
    devices.m_defaultSource = query.defaultSource;
    devices.m_defaultSinkMonitor = query.defaultSinkMonitor;
    return devices;
}

QList<AudioSourceInfo> AudioDevices::microphones() const
{
    QList<AudioSourceInfo> result;
    for (const AudioSourceInfo& source : m_sources)
        if (!source.isMonitor)
            result.append(source);
    return result;
}

std::optional<AudioSourceInfo> AudioDevices::defaultMicrophone() const
{
    const QList<AudioSourceInfo> candidates = microphones();
    // The default source may itself be a monitor, which is not among the candidates: with monitor
    // A, microphones B and C and default A, nothing matches and B is returned.
    for (const AudioSourceInfo& source : candidates)
        if (source.name == m_defaultSource)
            return source;
    if (!candidates.isEmpty())
        return candidates.first();
    return std::nullopt;
}

} // namespace tavrin
