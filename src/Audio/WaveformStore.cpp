#include "Audio/WaveformStore.h"

#include "Support/Continuation.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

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
        // into their cached picture, and a stored result makes them drop that picture. So the continuation is
        // attached before the job can finish.
        auto computed = std::make_shared<QPromise<std::vector<float>>>();
        computed->start();
        continueWith(computed->future(), this, [this, key](std::vector<float> peaks) {
            m_loading.remove(key);
            m_loaded.insert(key, Waveform { std::move(peaks) });
            emit loaded(key.path, key.track);
        });
        QThreadPool::globalInstance()->start([computed, key] {
            // Drawing waveforms must not slow down playback or an export running beside it.
            QThread::currentThread()->setPriority(QThread::LowPriority);
            computed->addResult(Waveform::peaksOf(key.path, key.track));
            QThread::currentThread()->setPriority(QThread::NormalPriority);
            computed->finish();
        });
    }
    return Waveform::pending();
}

} // namespace tavrin
