/*
 * Recovery runs on a pool thread and its result comes back through add(), which also takes bundles
 * from other callers. add() drops paths already in m_kept, queues the rest in m_unannounced and
 * emits recovered(); takeUnannounced() then empties that queue.
 */
#include "Shell/RecoveredRecordings.h"

#include "Project/BundleFiles.h"
#include "Project/RecordingLibrary.h"
#include "Support/Continuation.h"
#include "Support/Log.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace tavrin {

RecoveredRecordings::RecoveredRecordings(QObject* parent)
    : QObject(parent)
{
}

RecoveredRecordings& RecoveredRecordings::shared()
{
    static RecoveredRecordings* instance = new RecoveredRecordings; // lives for the whole process
    return *instance;
}

QFuture<QStringList> RecoveredRecordings::recover(const QString& folder, const QStringList& extra)
{
    return continueWith(
        QtConcurrent::run([folder, extra] { return RecordingLibrary::recoverInterrupted(folder, extra); }), this,
        [this](QStringList bundles) {
            add(bundles);
            return bundles;
        });
}

void RecoveredRecordings::add(const QStringList& bundles)
{
    QStringList added;
    for (const QString& bundle : bundles) {
        if (m_kept.contains(bundle))
            continue;
        m_kept.append(bundle);
        added.append(bundle);
        qCInfo(log::app) << "Recovered the interrupted recording" << BundleFiles::stem(bundle) << "in" << bundle;
    }
    if (added.isEmpty())
        return;
    // Queued before the signal goes out, so a slot that calls takeUnannounced() at once gets the
    // new bundles.
    m_unannounced += added;
    emit recovered();
}

QStringList RecoveredRecordings::takeUnannounced()
{
    // Only the queue is emptied: m_kept still holds the paths, so adding one again announces
    // nothing.
    return std::exchange(m_unannounced, {});
}

} // namespace tavrin
