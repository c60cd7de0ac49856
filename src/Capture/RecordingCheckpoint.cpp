/*
 * Copies what the pointer recorder gathered into the journal at a fixed interval, from a thread of
 * its own. A mark remembers how far the last round came, so a round appends only what is new. The
 * constructor writes the first round itself, then starts the thread; stop() wakes it for a last
 * round and joins it, so the recorder has to stop first for its final events to be included.
 */
#include "Capture/RecordingCheckpoint.h"

#include "Capture/RecordingWriter.h"
#include "Cursor/CursorRecorder.h"
#include "Project/CursorJournal.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tavrin {

struct RecordingCheckpoint::Private {
    const CursorRecorder& cursor;
    const RecordingWriter& writer;

    // Journal thread only (and the constructor, before it starts).
    CursorJournal journal;
    CursorRecorder::Mark mark;
    bool firstFrameWritten = false;
    bool warned = false;

    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false; // guarded by lock

    Private(const QString& path, const CursorRecorder& cursor, const RecordingWriter& writer)
        : cursor(cursor)
        , writer(writer)
        , journal(path)
    {
    }

    void writeDown()
    {
        std::optional<double> firstFrame;
        // The first frame's time is offered again each round until an append that held it
        // succeeds; unlike the pointer records, it is not given up after a failure.
        if (!firstFrameWritten) {
            const RecordingWriter::State state = writer.state();
            if (state.started)
                firstFrame = state.firstTime;
        }
        CursorRecorder::Mark next = mark;
        const CursorTimeline recorded = cursor.recordedSince(next);
        try {
            journal.append(recorded, firstFrame);
            firstFrameWritten = firstFrameWritten || firstFrame.has_value();
        } catch (const Error& error) {
            if (!warned)
                qCWarning(log::session) << "the pointer journal could not be written:" << error.message()
                                        << error.detail();
            warned = true;
        }
        // What failed is not tried again: a record cut off part-way is skipped by the reader, whole ones that
        // made it are kept, and writing them twice would double them.
        mark = next;
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "tavrin.journal");
        std::unique_lock guard(lock);
        for (;;) {
            // The result is the predicate's value: false after a full interval, true once stopping
            // is set, and then the round below is the last.
            const bool stop
                = wake.wait_for(guard, std::chrono::duration<double>(interval), [this] { return stopping; });
            // Released during the disk write so that stop() can set its flag meanwhile.
            guard.unlock();
            writeDown();
            if (stop)
                return;
            guard.lock();
        }
    }
};

RecordingCheckpoint::RecordingCheckpoint(
    const QString& journalPath, const CursorRecorder& cursor, const RecordingWriter& writer)
    : d(std::make_unique<Private>(journalPath, cursor, writer))
{
    // Done before the thread exists, as the journal and the mark have no lock.
    d->writeDown();
    d->thread = std::thread([p = d.get()] { p->run(); });
}

RecordingCheckpoint::~RecordingCheckpoint()
{
    stop();
}

void RecordingCheckpoint::stop()
{
    {
        std::lock_guard guard(d->lock);
        d->stopping = true;
    }
    d->wake.notify_all();
    // After the first join the thread is no longer joinable, so a second stop() returns without
    // waiting.
    if (d->thread.joinable())
        d->thread.join();
}

} // namespace tavrin
