#include "Capture/MicrophoneLevelMonitor.h"

#include "Support/Clock.h"
#include "Support/Log.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

#include <chrono>

namespace tavrin {

namespace {

// The source of that name among Qt's inputs, else the default input (which may be none).
QAudioDevice inputNamed(const std::optional<QString>& deviceID)
{
    if (deviceID)
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (QString::fromUtf8(device.id()) == *deviceID)
                return device;
    return QMediaDevices::defaultAudioInput();
}

// How long after the sound server ended the meter's capture it tries again (and again, as long as it fails).
constexpr std::chrono::milliseconds kRetryAfterServerEnded { 3000 };

} // namespace

MicrophoneLevelMonitor& MicrophoneLevelMonitor::shared()
{
    static MicrophoneLevelMonitor* monitor = new MicrophoneLevelMonitor; // lives as long as the process
    return *monitor;
}

MicrophoneLevelMonitor::MicrophoneLevelMonitor(QObject* parent)
    : QObject(parent)
    , m_retry(new QTimer(this))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(1000 / 30);
    connect(m_timer, &QTimer::timeout, this, &MicrophoneLevelMonitor::tick);
    // Qt's sound engine connects again three seconds after its server went; its device list then fills again
    // without a signal, so the meter tries again as often until it runs or nobody wants it.
    m_retry->setSingleShot(true);
    m_retry->setInterval(kRetryAfterServerEnded);
    connect(m_retry, &QTimer::timeout, this, [this] {
        reconcile();
        if (!m_running && !m_suspended && !m_clients.isEmpty())
            m_retry->start();
    });
}

MicrophoneLevelMonitor::~MicrophoneLevelMonitor()
{
    stop();
}

void MicrophoneLevelMonitor::setClient(const QString& name, const std::optional<QString>& deviceID)
{
    m_clients.insert(name, deviceID);
    reconcile();
}

void MicrophoneLevelMonitor::removeClient(const QString& name)
{
    m_clients.remove(name);
    reconcile();
}

void MicrophoneLevelMonitor::suspendForCapture()
{
    m_suspended = true;
    stop();
}

void MicrophoneLevelMonitor::resumeAfterCapture()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    reconcile();
}

std::optional<QString> MicrophoneLevelMonitor::runningDevice() const
{
    if (!m_running)
        return std::nullopt;
    return m_runningDevice.value_or(QString());
}

void MicrophoneLevelMonitor::reconcile()
{
    if (m_suspended || m_clients.isEmpty()) {
        m_retry->stop();
        stop();
        return;
    }
    const std::optional<QString> wanted = m_clients.first();
    // The default microphone counts as a device of its own: switching between it and a named one restarts.
    if (m_running && m_runningDevice == wanted)
        return;
    stop();
    startOn(wanted);
}

void MicrophoneLevelMonitor::startOn(const std::optional<QString>& deviceID)
{
    const QAudioDevice device = inputNamed(deviceID);
    if (device.isNull())
        return;
    QAudioFormat format = device.preferredFormat();
    if (!format.isValid()) {
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
    }
    auto source = std::make_unique<QAudioSource>(device, format);
    source->setBufferSize(format.bytesForDuration(100'000));
    QIODevice* input = source->start();
    if (!input || source->error() != QAudio::NoError) {
        qCInfo(log::session) << "the level meter cannot open" << device.description() << source->error();
        return;
    }
    connect(input, &QIODevice::readyRead, this, [this, input, format] { m_reader.read(input->readAll(), format); });
    // The sound server ended the capture: the meter stops (later, not inside the source's own signal).
    QAudioSource* const running = source.get();
    connect(
        running, &QAudioSource::stateChanged, this,
        [this, running](QAudio::State state) {
            if (state != QAudio::StoppedState || m_source.get() != running || running->error() == QAudio::NoError)
                return;
            qCInfo(log::session) << "the sound server ended the level meter's capture:" << running->error();
            stop();
            m_retry->start();
        },
        Qt::QueuedConnection);
    m_source = std::move(source);
    m_input = input;
    m_reader.setLevel(0);
    m_retry->stop();
    m_running = true;
    m_runningDevice = deviceID;
    m_timer->start();
}

void MicrophoneLevelMonitor::stop()
{
    m_timer->stop();
    if (m_source) {
        if (m_input)
            m_input->disconnect(this);
        m_source->disconnect(this);
        m_source->stop();
        m_source.reset();
        m_input = nullptr;
    }
    m_running = false;
    m_runningDevice.reset();
    const LevelMeter before = m_meter;
    m_meter.reset();
    publish(before);
}

void MicrophoneLevelMonitor::tick()
{
    const LevelMeter before = m_meter;
    m_meter.tick(m_reader.level(), monotonicSeconds());
    publish(before);
}

void MicrophoneLevelMonitor::publish(const LevelMeter& before)
{
    if (m_meter.history != before.history)
        emit historyChanged();
    if (m_meter.hasSignal != before.hasSignal)
        emit hasSignalChanged(m_meter.hasSignal);
}

} // namespace tavrin
