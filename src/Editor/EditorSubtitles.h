#pragma once

#include "Subtitles/SubtitleGenerator.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tavrin {

class EditorModel;
class SubtitleSettings;

// Subtitles of one editor: its SubtitleGenerator, turning subtitles on and off, and the generator's state as
// notices over the preview.
//
// toggle() cancels a running transcription; else, with subtitles in the edit, removes them all (one undo step
// "Remove Subtitles", the undo notice "Subtitles turned off"); else transcribes. transcribe() says "There is no
// sound to transcribe" when nothing of the project can be listened to, else starts the generator, whose captions
// replace the earlier ones as one undo step "Subtitles" built on the edit of the moment they arrive, so changes
// made meanwhile survive; finding no speech where there were no subtitles changes nothing and makes no step. The
// generator's state shows as the progress notice keyed "subtitles" (Cancel cancels), then "Added n subtitles", "No
// speech was found" or "Could not make subtitles"; a cancel shows nothing.
//
// Subtitles are offered only where a speech model is installed (offered()). Main thread only; the model and
// the settings must outlive this object.
class EditorSubtitles : public QObject {
    Q_OBJECT

public:
    EditorSubtitles(EditorModel* model, SubtitleSettings& settings, QObject* parent = nullptr);
    ~EditorSubtitles() override;

    SubtitleGenerator* generator() const { return m_generator; }
    // Whether any speech model is installed.
    static bool offered();
    // Whether the edit holds a subtitle.
    bool hasSubtitles() const;
    // What the tool strip's Subtitles button shows: subtitles in the edit, or a transcription running.
    bool subtitlesOn() const;

    void toggle();
    void transcribe();

    // The progress notice's title: "Transcribing…", or "Transcribing… 13%" with a fraction.
    static QString progressTitle(std::optional<double> fraction);
    // "Added 1 subtitle", "Added 7 subtitles".
    static QString addedTitle(int count);

signals:
    void subtitlesOnChanged(bool on);

private:
    void stateChanged();
    void updateOn();

    EditorModel* m_model;
    SubtitleGenerator* m_generator;
    bool m_on = false;
};

} // namespace tavrin
