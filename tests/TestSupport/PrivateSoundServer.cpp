#include "PrivateSoundServer.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateSessionBus.h"
#include "TestSupport/Waiting.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QDir>
#include <QMediaDevices>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace tavrin::test {
namespace {

bool pactl(const QStringList& arguments)
{
    return runCommand(QStringLiteral("pactl"), arguments, 10000);
}

} // namespace

PrivateSoundServer::PrivateSoundServer(Sinks sinks)
    : m_previousServer(qgetenv("PULSE_SERVER"))
    , m_sinks(sinks)
{
    m_folder = QDir::tempPath() + QStringLiteral("/tavrin-sound-%1-%2").arg(getpid()).arg(quintptr(this), 0, 16);
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder + "/runtime");
    QDir().mkpath(m_folder + "/state");
    launch();
}

void PrivateSoundServer::launch()
{
    const QString socket = m_folder + "/runtime/native";
    // Started beside the test, not detached: a test program that dies or is killed (a timeout) takes its daemon
    // along instead of leaving it running. It gets no session bus: on one it takes a name that only one server
    // per bus may hold, so it would fail beside the user's sound server or another test's.
    m_pid = spawnWithTheTest(
        { "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit", "--use-pid-file=no",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
            "--load=module-null-sink sink_name=tavrin_sink", "--load=module-null-sink sink_name=mic_feed",
            "--load=module-remap-source master=mic_feed.monitor source_name=virtual_mic" },
        -1,
        { "PULSE_RUNTIME_PATH=" + m_folder + "/runtime", "PULSE_STATE_PATH=" + m_folder + "/state", "HOME=" + m_folder,
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + kNoSessionBus },
        m_folder + "/pulse.log");
    if (m_pid <= 0)
        return;
    // Set once: on a restart the clients that reopen their streams read it meanwhile.
    const QByteArray address = ("unix:" + socket).toLocal8Bit();
    if (qgetenv("PULSE_SERVER") != address)
        qputenv("PULSE_SERVER", address);
    for (int i = 0; i < 100 && !m_running; ++i) {
        m_running = pactl({ "info" });
        if (!m_running)
            QThread::msleep(50);
    }
    m_running
        = m_running && pactl({ "set-default-sink", "tavrin_sink" }) && pactl({ "set-default-source", "virtual_mic" });
    if (!m_running || m_sinks == Sinks::idle)
        return;
    for (const char* sink : { "tavrin_sink", "mic_feed" }) {
        m_listeners.push_back(
            std::make_unique<AudioCapture>(QString::fromLatin1(sink) + ".monitor", [](AudioChunk&&) {}));
        m_listeners.back()->start();
        m_running = m_running && pactl({ "suspend-sink", sink, "1" }) && pactl({ "suspend-sink", sink, "0" });
    }
}

PrivateSoundServer::~PrivateSoundServer()
{
    end();
    qputenv("PULSE_SERVER", m_previousServer);
    QDir(m_folder).removeRecursively();
}

void PrivateSoundServer::end()
{
    m_listeners.clear();
    endChild(m_pid);
    m_running = false;
}

bool PrivateSoundServer::qtSoundFollows(double timeoutSeconds) const
{
    const auto microphoneOpens = [] {
        const QAudioDevice microphone = QMediaDevices::defaultAudioInput();
        if (microphone.id() != "virtual_mic")
            return false;
        QAudioSource capture(microphone, microphone.preferredFormat());
        const bool opens = capture.start() && capture.error() == QAudio::NoError;
        capture.stop();
        return opens;
    };
    return m_running && waitTurningEvents(microphoneOpens, timeoutSeconds);
}

bool PrivateSoundServer::restart(double awaySeconds)
{
    end();
    QThread::usleep(static_cast<unsigned long>(awaySeconds * 1e6));
    launch();
    return m_running;
}

} // namespace tavrin::test
