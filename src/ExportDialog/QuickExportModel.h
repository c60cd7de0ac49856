#pragma once

#include "ExportDialog/ExportController.h"
#include "Project/RecordingProject.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tavrin {

class Compositor;
class Preferences;
class PreviewController;

// Decides when a shown result goes back to ready. The default waits on a single-shot QTimer; tests fire it.
class QuickExportResetTimer {
public:
    virtual ~QuickExportResetTimer() = default;
    // Calls `elapsed` once after `seconds`, replacing what was scheduled before.
    virtual void start(double seconds, std::function<void()> elapsed) = 0;
    virtual void stop() = 0;
};

// The state behind the quick-export widget shown right after a recording: the finished project, its poster still,
// and one export at a time with the preferences' export settings, to a file the user picks (Save, then the file is
// revealed) or to the private clipboard folder (Copy, then the file goes on the clipboard). A success shows for
// 3 s, then the model is ready again; a failure shows until dismissFailure(). Main thread.
//
// The export runs through an ExportController, whose job token keeps a cancelled or superseded job from changing
// anything: Copy, Cancel, Copy cannot lose the new file. Releasing the model does not stop a running export: it is
// still recorded in the bundle and its follow-up (clipboard, reveal) still runs.
class QuickExportModel : public QObject {
    Q_OBJECT

public:
    struct State {
        enum class Kind { exporting, finished, failed, idle, rendering };
        Kind kind = Kind::rendering;
        double fraction = 0; // exporting
        QString stage; // exporting
        QString path; // finished
        QString message; // finished: "Saved" or "Copied"; failed: the sentence
        bool operator==(const State&) const = default;
    };

    static constexpr double kResetSeconds = 3;
    static constexpr int kPosterHeight = 600;

    // Starts rendering the poster at once (state rendering, then idle with or without a poster).
    QuickExportModel(const RecordingProject& project, std::shared_ptr<Compositor> compositor, Preferences& preferences,
        std::unique_ptr<QuickExportResetTimer> resetTimer = {}, QObject* parent = nullptr);
    ~QuickExportModel() override;

    const RecordingProject& project() const { return m_project; }
    const State& state() const { return m_state; }
    const QImage& posterImage() const { return m_poster; }
    // The looping, muted live preview once startLivePreview() has built it; nullptr before, without a compositor
    // and when the recording's picture cannot be opened (the poster then stays). Owned by the model.
    PreviewController* preview() const { return m_preview.get(); }
    // Builds the compositions on the pool and, back on the main thread, starts the preview playing from the start,
    // again each time it ends; previewChanged then. The widget asks for it; a model without it shows the poster.
    void startLivePreview();
    // "Will export GIF · 720px · 15fps · Balanced", "Will export MP4 · 1080p · 60fps · Social Media".
    QString summary() const;
    static QString summary(const ExportSettings& settings);
    // Where the poster is taken in an edit of `duration` seconds: 35 % in, at most 0.1 s before the end, never
    // before 0.
    static double posterTime(double duration);

    // Each is ignored unless the state is idle. Save asks for a file first (through the prompter in force).
    void save(QWidget* parent = nullptr);
    void copy();
    // The registry in which each export holds the bundle until it ends, also when the model has gone by then.
    void setInUse(OpenDocuments* registry) { m_export.setInUse(registry); }
    // Cancels the running export; idle at once.
    void cancelExport();
    // A failure shown goes and the model is ready again; nothing in any other state.
    void dismissFailure();

signals:
    void stateChanged();
    void posterChanged();
    void previewChanged();
    void summaryChanged();

private:
    void setState(const State& state);
    void run(const QString& destination, const QString& message, std::function<void(const QString&)> followUp);
    void follow();

    RecordingProject m_project;
    std::shared_ptr<Compositor> m_compositor;
    Preferences& m_preferences;
    std::unique_ptr<QuickExportResetTimer> m_resetTimer;
    ExportController m_export;
    QString m_message; // of the running export
    State m_state;
    QImage m_poster;
    std::unique_ptr<PreviewController> m_preview;
};

} // namespace tavrin
