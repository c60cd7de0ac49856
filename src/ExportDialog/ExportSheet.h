#pragma once

#include "ExportDialog/ExportController.h"
#include "Project/ExportSettings.h"
#include "Project/RecordingProject.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tavrin {

class Compositor;
class LabeledSlider;
class Preferences;

// The editor's window-modal export sheet, 440 px wide: the format and its options with a one-line summary, then
// the progress of the export, then a card of the written file (drag it out, copy it, reveal it, export again) or
// the failure's sentence with Try again and Save As…. A view over the editor's ExportController: the page follows
// the controller's state. Export writes into the export folder, made when missing. The settings start from the
// preferences and every change is stored there at once. Escape closes the sheet, cancelling a running export
// first. Main thread.
class ExportSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 440;
    static constexpr int kVideoFormHeightWithAudio = 210;
    static constexpr int kVideoFormHeight = 132;
    static constexpr int kGifFormHeight = 96;

    ExportSheet(const RecordingProject& project, std::shared_ptr<Compositor> compositor, ExportController& controller,
        Preferences& preferences, QWidget* parent = nullptr);

    const ExportSettings& settings() const { return m_settings; }

    // The line under the options: "480 × 300 · 504 frames · 128 colours" for a GIF, "1728 × 1080 · 60 fps · 00:42"
    // for a video, from the captured size and duration (not the edited length).
    static QString summary(const RecordingProject& project, const ExportSettings& settings);
    // Whether the export can hold sound: a captured channel the edit kept (muted counts), or an added track.
    static bool hasAudio(const RecordingProject& project);
    // "99%" for 0.999: the share truncated toward zero.
    static QString percentText(double fraction);

    // The controls, for tests and automation.
    QAbstractButton* videoButton() const { return m_videoButton; }
    QAbstractButton* gifButton() const { return m_gifButton; }
    QWidget* videoForm() const { return m_videoForm; }
    QWidget* gifForm() const { return m_gifForm; }
    QComboBox* videoQualityPicker() const { return m_videoQuality; }
    QComboBox* gifQualityPicker() const { return m_gifQuality; }
    QCheckBox* includeAudioToggle() const { return m_includeAudio; }
    LabeledSlider* systemGainRow() const { return m_systemGain; }
    LabeledSlider* microphoneGainRow() const { return m_microphoneGain; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* saveAsButton() const { return m_saveAs; }
    QPushButton* exportButton() const { return m_export; }
    QStackedWidget* pages() const { return m_pages; }
    QLabel* stageLabel() const { return m_stage; }
    QLabel* percentLabel() const { return m_percent; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* failureLabel() const { return m_failure; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    QPushButton* failureSaveAsButton() const { return m_failureSaveAs; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* fileIconLabel() const { return m_fileIcon; }
    QLabel* fileNameLabel() const { return m_fileName; }
    QLabel* fileSizeLabel() const { return m_fileSize; }
    QWidget* fileCard() const { return m_card; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* againButton() const { return m_again; }
    QPushButton* doneButton() const { return m_done; }

    enum Page { optionsPage, progressPage, resultPage, failurePage };

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    QWidget* buildHeader();
    QWidget* buildOptions();
    QWidget* buildProgress();
    QWidget* buildResult();
    QWidget* buildFailure();
    void start(bool chooseLocation);
    // Edits the settings, stores them in the preferences at once and shows them.
    void change(const std::function<void(ExportSettings&)>& edit);
    void showSettings();
    void follow();
    // The sheet as tall as the page it shows, that page as tall as its content (the format's form among it).
    void fitHeight();

    RecordingProject m_project;
    std::shared_ptr<Compositor> m_compositor;
    ExportController& m_controller;
    Preferences& m_preferences;
    ExportSettings m_settings;
    QString m_shownResult; // the file the result page shows; a new one starts with "Copy"

    QStackedWidget* m_pages = nullptr;
    QAbstractButton* m_videoButton;
    QAbstractButton* m_gifButton;
    QWidget* m_videoForm;
    QWidget* m_gifForm;
    QComboBox* m_videoQuality;
    QComboBox* m_codec;
    QComboBox* m_frameRate;
    QCheckBox* m_includeAudio;
    LabeledSlider* m_systemGain;
    LabeledSlider* m_microphoneGain;
    QComboBox* m_gifQuality;
    QCheckBox* m_dithering;
    QLabel* m_summary;
    QPushButton* m_saveAs;
    QPushButton* m_export;
    QProgressBar* m_progress;
    QLabel* m_stage;
    QLabel* m_percent;
    QPushButton* m_cancel;
    QLabel* m_failure;
    QPushButton* m_tryAgain;
    QPushButton* m_failureSaveAs;
    QWidget* m_card;
    QToolButton* m_close = nullptr;
    QLabel* m_fileIcon;
    QLabel* m_fileName;
    QLabel* m_fileSize;
    QPushButton* m_copy;
    QPushButton* m_reveal;
    QPushButton* m_again;
    QPushButton* m_done;
};

} // namespace tavrin
