#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tavrin {

// Recordings that a crash, a kill or a power cut cut off and that Tavrin completed, kept until the interface
// tells the user of them. The application completes those of its recordings folder and recent projects when it
// starts (recover()); the recordings library's reloads complete any found later and hand them over (add(), from
// RecordingLibrary::interruptedRecordingsRecovered). A recording is completed once ever, so it is announced once:
// never again on later starts. One instance for the application (shared()); main thread only.
class RecoveredRecordings : public QObject {
    Q_OBJECT

public:
    explicit RecoveredRecordings(QObject* parent = nullptr);
    static RecoveredRecordings& shared();

    // Completes the cut-off recordings among the bundles of folder and extra (RecordingLibrary::
    // recoverInterrupted) on the global thread pool; back on the main thread it logs and keeps the bundles
    // completed. The future finishes after that, with those bundles.
    QFuture<QStringList> recover(const QString& folder, const QStringList& extra);

    // Keeps completed bundles for announcing; one already kept is not kept twice.
    void add(const QStringList& bundles);

    // The completed bundles not yet taken, in the order they were completed; each is handed out once.
    QStringList takeUnannounced();
    bool hasUnannounced() const { return !m_unannounced.isEmpty(); }

signals:
    // Bundles were added: there is something to announce.
    void recovered();

private:
    QStringList m_unannounced;
    QStringList m_kept; // everything added since the start
};

} // namespace tavrin
