/*
 * Moves this process's playback streams from the recorded sink to a null sink loaded for the
 * purpose, and moves them back on destruction. The constructor connects, finds the sink behind the
 * monitor, removes abandoned sinks, loads its own and starts diverting; when a step fails the
 * later ones are skipped, and an index left at PA_INVALID_INDEX tells the teardown what was never
 * made. Requests go out from the owner's thread under the mainloop lock, while replies and
 * announcements arrive on the mainloop thread and work on the same Private. Client replies fill
 * ownClients, which decides the streams divert() moves.
 */
#include "Platform/Pulse/OwnPlaybackDiversion.h"

#include "Platform/Pulse/PulseContext.h"
#include "Platform/Pulse/PulseError.h"

#include <QByteArray>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pulse/pulseaudio.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

// makePrivateSink() writes this prefix and ownerOfPrivateSink() parses it, so a sink made with a
// different prefix is not recognised by the cleanup.
constexpr char kSinkPrefix[] = "tavrin_own_playback_";
constexpr char kHostProperty[] = "tavrin.host";

// Gives each diversion of this process a sink name of its own, also when several threads make one.
std::atomic<int> sinkCounter { 0 };

// Empty when the host name cannot be read; isThisProcess() then goes by the process id alone.
QByteArray thisHost()
{
    char buffer[256];
    return pa_get_host_name(buffer, sizeof buffer) ? QByteArray(buffer) : QByteArray();
}

// The process that made a private sink named "<prefix><pid>_<n>", or 0 when the name is not one.
pid_t ownerOfPrivateSink(const char* name)
{
    const QByteArray text(name);
    if (!text.startsWith(kSinkPrefix))
        return 0;
    bool ok = false;
    // For "tavrin_own_playback_4242_0" the part after the prefix is "4242_0" and its first field
    // "4242"; sizeof counts the terminating null, hence the minus 1.
    const qint64 pid = text.mid(int(sizeof kSinkPrefix - 1)).split('_').value(0).toLongLong(&ok);
    // Zero and negative numbers are refused because kill() takes them as process groups, not as
    // one process.
    return ok && pid > 0 ? pid_t(pid) : 0;
}

void signalLoop(pa_threaded_mainloop* loop)
{
    pa_threaded_mainloop_signal(loop, 0);
}

// A request's end, whatever its outcome, when only the waiting matters.
void onDone(pa_context*, int, void* loop)
{
    signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

} // namespace

struct OwnPlaybackDiversion::Private {
    std::unique_ptr<PulseContext> pulse;
    // Set by the constructor before anything is diverted, then only read:
    QByteArray pid = QByteArray::number(qint64(getpid()));
    QByteArray host = thisHost();
    // Server indices start as PA_INVALID_INDEX, which means "not found" or "not made" throughout.
    uint32_t sink = PA_INVALID_INDEX; // the recorded sink
    // Streams go back by name, which still fits if the sink was made anew under another index.
    QByteArray sinkName;
    uint32_t privateSink = PA_INVALID_INDEX;
    QByteArray privateSinkName;
    uint32_t module = PA_INVALID_INDEX; // the null sink module that made the private sink
    // Under the mainloop lock (its thread runs the callbacks):
    bool diverting = false;
    std::set<uint32_t> ownClients;
    // Keyed by the whole sentence, so the same step with another sink name in it is logged again.
    QSet<QString> warned;

    // What a listing collects: the indices of the entries it was after.
    struct Found {
        Private* self;
        std::vector<uint32_t> indices;
    };

    pa_context* context() const { return pulse->context(); }

    // The server's condition is logged once per step, not at every stream.
    void warnOnce(const QString& step)
    {
        if (warned.contains(step))
            return;
        warned.insert(step);
        qCWarning(pulseLog).noquote() << "Tavrin's own sound may be heard in the recording:" << step << "("
                                      << pulse->lastError() << ")";
    }

    bool isThisProcess(const pa_proplist* properties) const
    {
        const char* pid = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
        const char* host = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_HOST);
        // The QByteArray operands make these comparisons of text, not of pointers. A client
        // without a process id is never ours; one without a host is accepted on its process id,
        // while a differing host rules it out, since two machines can use the same number.
        return pid && pid == this->pid && (!host || this->host.isEmpty() || host == this->host);
    }

    // Waits until the server has answered every request sent before this one: it handles them in order.
    void roundTrip()
    {
        pulse->wait(pa_context_get_server_info(
            context(),
            [](pa_context*, const pa_server_info*, void* loop) {
                signalLoop(static_cast<pa_threaded_mainloop*>(loop));
            },
            pulse->loop()));
    }

    static void onClient(pa_context* context, const pa_client_info* info, int eol, void* data)
    {
        auto* self = static_cast<Private*>(data);
        // insert().second is true only the first time a client is seen, so later changes of a
        // known client cause no new listing. During the first client listing diverting is still
        // false, and start() lists the streams once itself afterwards.
        if (info && eol == 0 && self->isThisProcess(info->proplist)
            && self->ownClients.insert(info->index).second && self->diverting) {
            // A client is announced when it connects, before it names its process; streams it made in between
            // were not known as ours, so they are looked at again.
            if (pa_operation* listing = pa_context_get_sink_input_info_list(context, onSinkInput, self))
                pa_operation_unref(listing);
        }
        signalLoop(self->pulse->loop());
    }

    static void onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* data)
    {
        auto* self = static_cast<Private*>(data);
        // A stream that ended before its details were read arrives as a null info and is passed
        // over.
        if (info && eol == 0)
            self->divert(*info);
        signalLoop(self->pulse->loop());
    }

    static void onMoved(pa_context*, int success, void* data)
    {
        auto* self = static_cast<Private*>(data);
        if (!success)
            self->warnOnce(QStringLiteral("the server refused to move a stream of Tavrin's to %1")
                               .arg(QString::fromUtf8(self->privateSinkName)));
    }

    // Announcements come on the mainloop thread. A client is asked about before any stream it makes, and the
    // server answers in order, so a new stream's client is known when the stream's details arrive.
    static void onEvent(pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* data)
    {
        // This runs on the mainloop thread, which must not wait for a reply, so the requests are
        // only sent and their callbacks carry on the work.
        auto* self = static_cast<Private*>(data);
        const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int kind = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        pa_operation* operation = nullptr;
        // Changes count as well as new entries: a client names its process only after connecting,
        // and a stream can be moved back to the recorded sink later.
        if (facility == PA_SUBSCRIPTION_EVENT_CLIENT && kind != PA_SUBSCRIPTION_EVENT_REMOVE)
            operation = pa_context_get_client_info(context, index, onClient, self);
        else if (facility == PA_SUBSCRIPTION_EVENT_CLIENT && kind == PA_SUBSCRIPTION_EVENT_REMOVE)
            self->ownClients.erase(index);
        else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind != PA_SUBSCRIPTION_EVENT_REMOVE)
            operation = pa_context_get_sink_input_info(context, index, onSinkInput, self);
        // This gives up only our reference; the request goes on and its callback still runs.
        if (operation)
            pa_operation_unref(operation);
    }

    void divert(const pa_sink_input_info& info)
    {
        // The sink check also ends the chain that a move sets off: a stream moved from sink 3 to
        // private sink 9 is announced as changed, is then reported on 9, and is not moved again.
        if (!diverting || info.sink != sink || !ownClients.contains(info.client))
            return;
        if (pa_operation* moving
            = pa_context_move_sink_input_by_index(context(), info.index, privateSink, onMoved, this))
            pa_operation_unref(moving);
        else
            warnOnce(QStringLiteral("a stream of Tavrin's could not be moved"));
    }

    // The steps below run on the owner's thread with the mainloop lock held.

    bool findSink(const QString& monitorSource)
    {
        const QByteArray name = monitorSource.toUtf8();
        pulse->wait(pa_context_get_source_info_by_name(
            context(), name.constData(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* self = static_cast<Private*>(data);
                // An unknown name gives a null info and an ordinary microphone has no monitored
                // sink; in both cases sink stays invalid and the constructor stops there.
                if (info && eol == 0 && info->monitor_of_sink != PA_INVALID_INDEX) {
                    self->sink = info->monitor_of_sink;
                    self->sinkName = QByteArray(info->monitor_of_sink_name ? info->monitor_of_sink_name : "");
                }
                signalLoop(self->pulse->loop());
            },
            this));
        if (sink == PA_INVALID_INDEX)
            warnOnce(QStringLiteral("%1 is not the monitor of a sink").arg(monitorSource));
        return sink != PA_INVALID_INDEX;
    }

    // Private sinks whose process is gone (it ended without removing its sink) are removed. A sink of another
    // host's process (a shared server) is left alone.
    void removeAbandonedSinks()
    {
        // The listing callback only collects module indices; unloading waits for replies, which
        // cannot be done on the mainloop thread.
        Found found { this, {} };
        pulse->wait(pa_context_get_sink_info_list(
            context(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* found = static_cast<Found*>(data);
                if (info && eol == 0) {
                    const pid_t owner = ownerOfPrivateSink(info->name);
                    const char* host = pa_proplist_gets(info->proplist, kHostProperty);
                    // Signal 0 delivers nothing and only tests whether the process exists. Only
                    // ESRCH counts as gone, because EPERM means that it runs under another user.
                    // The host has to match first, since a process id says nothing about another
                    // machine's processes.
                    if (owner > 0 && owner != getpid() && host && host == found->self->host && kill(owner, 0) < 0
                        && errno == ESRCH && info->owner_module != PA_INVALID_INDEX)
                        found->indices.push_back(info->owner_module);
                }
                signalLoop(found->self->pulse->loop());
            },
            &found));
        for (const uint32_t module : found.indices)
            pulse->wait(pa_context_unload_module(context(), module, onDone, pulse->loop()));
    }

    bool makePrivateSink()
    {
        // Process 4242 gets "tavrin_own_playback_4242_0" first and "tavrin_own_playback_4242_1"
        // for its next diversion.
        privateSinkName = kSinkPrefix + pid + '_' + QByteArray::number(sinkCounter++);
        // Shown in sound settings while it exists; the host tells whose it is when a later run cleans up.
        const QByteArray arguments = "sink_name=" + privateSinkName
            + " rate=48000 sink_properties='device.description=\"Tavrin (silenced while recording)\" " + kHostProperty
            + '=' + (host.isEmpty() ? QByteArray("unknown") : host) + '\'';
        pulse->wait(pa_context_load_module(
            context(), "module-null-sink", arguments.constData(),
            [](pa_context*, uint32_t index, void* data) {
                auto* self = static_cast<Private*>(data);
                self->module = index;
                signalLoop(self->pulse->loop());
            },
            this));
        // A refused load reports PA_INVALID_INDEX as the module's index.
        if (module == PA_INVALID_INDEX) {
            warnOnce(QStringLiteral("no private sink could be made"));
            return false;
        }
        // Loading answers with the module's index only, while moving a stream needs the sink's, so
        // the sink is looked up by name. If that fails, module stays set and restore() still
        // unloads it.
        pulse->wait(pa_context_get_sink_info_by_name(
            context(), privateSinkName.constData(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* self = static_cast<Private*>(data);
                if (info && eol == 0)
                    self->privateSink = info->index;
                signalLoop(self->pulse->loop());
            },
            this));
        if (privateSink == PA_INVALID_INDEX)
            warnOnce(QStringLiteral("the private sink %1 did not appear").arg(QString::fromUtf8(privateSinkName)));
        return privateSink != PA_INVALID_INDEX;
    }

    // Subscribes first, then lists, so no stream falls between the two.
    void start()
    {
        // The callback is in place before the subscription, so the first announcement already
        // finds it.
        pa_context_set_subscribe_callback(context(), onEvent, this);
        pulse->wait(pa_context_subscribe(context(),
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_CLIENT | PA_SUBSCRIPTION_MASK_SINK_INPUT), onDone,
            pulse->loop()));
        // The clients must be known before the streams are listed, or divert() would take our own
        // streams for another program's.
        pulse->wait(pa_context_get_client_info_list(context(), onClient, this));
        // Set before the listing, because divert() ignores every stream until then; streams
        // announced earlier are still caught by the listing.
        diverting = true;
        pulse->wait(pa_context_get_sink_input_info_list(context(), onSinkInput, this));
        roundTrip(); // the moves are done
    }

    void restore()
    {
        // Replies to earlier announcements can still arrive during the waits below. With the flag
        // off divert() ignores them, so a stream that was moved back is not taken away again.
        diverting = false;
        pa_context_set_subscribe_callback(context(), nullptr, nullptr);
        pulse->wait(pa_context_subscribe(context(), PA_SUBSCRIPTION_MASK_NULL, onDone, pulse->loop()));
        if (privateSink != PA_INVALID_INDEX) {
            Found found { this, {} };
            pulse->wait(pa_context_get_sink_input_info_list(
                context(),
                [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                    auto* found = static_cast<Found*>(data);
                    // Streams are chosen by the sink they are on, not by their client, so one that
                    // another program put there is moved off as well.
                    if (info && eol == 0 && info->sink == found->self->privateSink)
                        found->indices.push_back(info->index);
                    signalLoop(found->self->pulse->loop());
                },
                &found));
            // This comes before the module is unloaded, while the streams still have a sink to be
            // moved from. The default sink is tried only when the recorded one refuses the stream.
            for (const uint32_t stream : found.indices)
                if (!moveBack(stream, sinkName) && !moveBack(stream, "@DEFAULT_SINK@"))
                    warnOnce(QStringLiteral("a stream of Tavrin's could not be moved back"));
        }
        // Checked apart from privateSink, since a module can be loaded although its sink was never
        // found.
        if (module != PA_INVALID_INDEX)
            pulse->wait(pa_context_unload_module(context(), module, onDone, pulse->loop()));
    }

    bool moveBack(uint32_t stream, const QByteArray& target)
    {
        struct Result {
            pa_threaded_mainloop* loop;
            // Stays false unless the server confirms the move, so a request without an answer
            // counts as refused.
            bool success = false;
        } result { pulse->loop() };
        // The server may have given no name for the recorded sink; the caller then goes on to the
        // default one.
        if (target.isEmpty())
            return false;
        pulse->wait(pa_context_move_sink_input_by_name(
            context(), stream, target.constData(),
            [](pa_context*, int success, void* data) {
                auto* result = static_cast<Result*>(data);
                result->success = success;
                signalLoop(result->loop);
            },
            &result));
        return result.success;
    }
};

OwnPlaybackDiversion::OwnPlaybackDiversion(const QString& monitorSource)
    : d(std::make_unique<Private>())
{
    try {
        d->pulse = PulseContext::connect();
    } catch (const PulseError& error) {
        qCWarning(pulseLog).noquote() << "Tavrin's own sound may be heard in the recording:" << error.message()
                                      << error.detail();
        // pulse stays null, which the destructor takes as nothing to undo.
        return;
    }
    // Held through all the steps below, as the Private methods require.
    PulseContext::Lock lock(*d->pulse);
    // The connection stays open after this return; restore() later finds both indices invalid and
    // only ends the subscription.
    if (!d->findSink(monitorSource))
        return;
    d->removeAbandonedSinks();
    if (d->makePrivateSink())
        d->start();
}

OwnPlaybackDiversion::~OwnPlaybackDiversion()
{
    if (!d->pulse)
        return;
    {
        // The inner scope releases the lock before the connection it belongs to is destroyed.
        PulseContext::Lock lock(*d->pulse);
        d->restore();
    }
    // pulse is the first member of Private and would be destroyed last, after ownClients and
    // warned. Resetting it here ends the connection while the fields its callbacks use still
    // exist.
    d->pulse.reset();
}

void OwnPlaybackDiversion::removeAbandonedSinks()
{
    // A Private with only a connection is enough here: the cleanup needs no more than the host
    // name and the mainloop, and it makes no sink of its own.
    Private cleaner;
    try {
        cleaner.pulse = PulseContext::connect();
    } catch (const PulseError& error) {
        qCDebug(pulseLog).noquote() << "No abandoned private sinks looked for:" << error.message() << error.detail();
        return;
    }
    {
        PulseContext::Lock lock(*cleaner.pulse);
        cleaner.removeAbandonedSinks();
    }
    // Closed before cleaner's other fields go, as in the destructor.
    cleaner.pulse.reset();
}

QString OwnPlaybackDiversion::privateSinkName() const
{
    // The name is composed before the sink is requested, so the index and not the name tells
    // whether the sink came into being.
    return d->privateSink == PA_INVALID_INDEX ? QString() : QString::fromUtf8(d->privateSinkName);
}

} // namespace tavrin
