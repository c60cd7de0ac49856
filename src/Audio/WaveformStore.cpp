#include "Audio/WaveformStore.h"

#include "Support/Continuation.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrin {

WaveformStore& WaveformStore::shared()
{
    static WaveformStore* store = new WaveformStore; // lives as long as the process, like its cache
    return *store;
}

WaveformStore::WaveformStore(QObject* parent)
    : QObject(parent)
{
}

Waveform WaveformStore::waveform(const QString& path, int track)
{
    const Key key { QDir::cleanPath(QFileInfo(path).absoluteFilePath()), track };
    if (const auto found = m_loaded.constFind(key); found != m_loaded.constEnd())
        return found.value();
    if (!m_loading.contains(key)) {
        m_loading.insert(key);
        // The result comes back through the event loop, never inside this call: the lanes ask while they paint
        // into their cached picture, and a stored result makes them drop that picture.
        continueLater(QtConcurrent::run([key] {
            // Drawing waveforms must not slow down playback or an export running beside it.
            QThread::currentThread()->setPriority(QThread::LowPriority);
            std::vector<float> peaks = Waveform::peaksOf(key.path, key.track);
            QThread::currentThread()->setPriority(QThread::NormalPriority);
            return peaks;
        }),
            this, [this, key](std::vector<float> peaks) {
                m_loading.remove(key);
                m_loaded.insert(key, Waveform { std::move(peaks) });
                emit loaded(key.path, key.track);
            });
    }
    return Waveform::pending();
}

} // namespace tavrin
