#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// A place that RecordingProject::defaultDirectory() gives instead of the videos folder's "Tavrin": an automation's
// scratch folder, so that nothing it does lands among the user's recordings. Any thread.
class DefaultRecordingsFolder {
public:
    // Sets the place; refused (false) once the default has been asked for, since whoever asked keeps its answer.
    static bool relocate(const QString& folder);
    // What defaultDirectory() asks: the place relocate() set, if any. From then on relocate() is refused.
    static std::optional<QString> claim();
    // The user's own default: "Tavrin" in the videos folder (not created here). defaultDirectory() gives it when no
    // place was set; the settings show it also while an automation's place stands in for it.
    static QString users();
};

} // namespace tavrin
