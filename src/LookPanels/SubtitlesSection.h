#pragma once

#include "Project/RecordingProject.h"
#include "Subtitles/SubtitleGenerator.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrin {

class AnchorGrid;
class BackdropPicker;
class ColorSwatches;
class LabeledSlider;
class Preferences;
class ProjectDocument;

// The inspector's section through which the user turns captions on and off, picks the language and the captured
// channel to listen to, follows and cancels a transcription, and styles every caption of the project at once.
// Everything it shows is derived from its inputs (View::of) on each change; it keeps no state of its own. The
// work belongs to the generator and to the editor's two actions. Main thread only.
class SubtitlesSection : public QWidget {
    Q_OBJECT

public:
    // What the section shows for its inputs.
    struct View {
        bool toggleOn = false; // "Show subtitles": captions exist or a transcription runs
        bool toggleEnabled = false; // something to listen to, or captions to remove
        bool showsChoices = false; // the language row, and the listen row when something can be listened to
        bool showsNoSound = false; // the no-sound note: nothing can be listened to
        bool languageEnabled = false;
        bool showsDownloadNote = false;
        bool showsListen = false; // "Listen to": only when something can be listened to
        // "Listen to": none for a read-only row, else the picker's entries in order.
        std::vector<SubtitleAudioSource> listenChoices;
        QString listenValue; // the read-only value, or the picker's shown entry
        bool listenEnabled = false;
        bool showsStyle = false; // captions exist and nothing runs
        QString countText; // "1 subtitle", "12 subtitles"

        bool operator==(const View&) const = default;

        static View of(const SubtitleGenerator& generator, const RecordingProject& project, int subtitleCount);
    };

    // `generator` and `preferences` must outlive the section.
    SubtitlesSection(SubtitleGenerator& generator, Preferences& preferences, QWidget* parent = nullptr);

    // The inputs. The style is the project's caption look (RenderSettings::subtitles): changes made here are
    // emitted through styleChanged, and shown once the owner sets the style back.
    void setProject(const RecordingProject& project);
    void setSubtitleCount(int count);
    void setStyle(const SubtitleStyle& style);
    // The editor's Show-subtitles action (toggle) and transcribe action (regenerate).
    void setActions(std::function<void()> toggle, std::function<void()> regenerate);

    const View& view() const { return m_view; }

    // The controls, for tests and the inspector's layout.
    QCheckBox* toggle() const { return m_toggle; }
    QComboBox* languagePicker() const { return m_language; }
    QComboBox* listenPicker() const { return m_listenPicker; }
    QLabel* listenValue() const { return m_listenValue; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* transcribeAgainButton() const { return m_again; }
    QProgressBar* progressBar() const { return m_progress; }
    // The status line under the progress bar, the finished note or the result label, whichever shows.
    QString statusText() const;
    QWidget* styleBlock() const { return m_styleBlock; }
    QLabel* noSoundNote() const { return m_noSound; }
    QLabel* downloadNote() const { return m_downloadNote; }
    // The symbol before the result line ("No speech was found." or the failure), and the line.
    QLabel* resultIcon() const { return m_resultIcon; }
    QLabel* resultLabel() const { return m_resultText; }

    static QString sourceName(SubtitleAudioSource source);

signals:
    void styleChanged(const SubtitleStyle& style);

protected:
    // Each time the section comes on screen: an old failure is cleared and the languages are loaded.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    SubtitleGenerator& m_generator;
    Preferences& m_preferences;
    RecordingProject m_project;
    int m_subtitleCount = 0;
    SubtitleStyle m_style;
    std::function<void()> m_toggleAction;
    std::function<void()> m_regenerateAction;
    View m_view;

    QCheckBox* m_toggle;
    QWidget* m_choices;
    QComboBox* m_language;
    QLabel* m_downloadNote;
    QWidget* m_listenRow;
    QComboBox* m_listenPicker;
    QLabel* m_listenValue;
    QLabel* m_noSound;
    QWidget* m_working;
    QProgressBar* m_progress;
    QLabel* m_workingMessage;
    QPushButton* m_cancel;
    QLabel* m_finishedNote;
    QLabel* m_resultIcon;
    QLabel* m_resultText;
    QWidget* m_result;
    QWidget* m_styleBlock;
    ColorSwatches* m_swatches;
    BackdropPicker* m_backdrop;
    LabeledSlider* m_size;
    AnchorGrid* m_anchor;
    QLabel* m_count;
    QPushButton* m_again;
};

// What the video editor gives its captions section: the window's generator (nullptr while it has none) and its
// two caption actions (toggle subtitles, transcribe them).
struct EditorCaptions {
    std::function<SubtitleGenerator*()> generator;
    std::function<void()> toggle;
    std::function<void()> transcribe;
};

// The inspector's captionsSection hook of the video editor: a SubtitlesSection over the document's project, made
// only while the generator exists and a speech model is installed (nullptr otherwise). It follows every change
// of the project, and its style changes replace the project's caption look (outside the undo history). The
// document, the preferences and the generator must outlive the section.
std::function<QWidget*(QWidget* parent)> editorCaptionsSection(
    ProjectDocument& document, Preferences& preferences, EditorCaptions captions);

} // namespace tavrin
