#pragma once

#include "Audio/Waveform.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace tavrin {

// The waveforms of the timeline's audio rows, computed once per file and track and kept for the life of the
// process: a file that changes on disk under the same path keeps its first waveform. Main thread only.
class WaveformStore : public QObject {
    Q_OBJECT

public:
    // The one store of the process, made on first use.
    static WaveformStore& shared();

    explicit WaveformStore(QObject* parent = nullptr);

    // The waveform of audio track `track` of the file at path, at once: the stored one, or Waveform::pending()
    // while it is computed. The first request of a file and track starts the computation (Waveform::peaksOf) on a
    // pool thread at low priority; requests meanwhile, also through another spelling of the same path ("a/./b",
    // "a/x/../b"), wait for that one. A result without peaks (an unreadable file, a track that does not exist) is
    // stored like any other and not computed again.
    Waveform waveform(const QString& path, int track);

signals:
    // A computed waveform was stored for the file (its absolute, cleaned path) and track.
    void loaded(const QString& path, int track);

private:
    struct Key {
        QString path;
        int track = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.path, key.track); }

    QHash<Key, Waveform> m_loaded;
    QSet<Key> m_loading;
};

} // namespace tavrin
