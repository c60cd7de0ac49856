#pragma once

#include "Subtitles/SubtitleAudioSource.h"

#include <QString>

namespace tavrin {

// What caption generation remembers between runs: the captured channel to listen to and the chosen language.
// The application's preferences implement it; the generator reads and writes it on the main thread.
class SubtitleSettings {
public:
    virtual ~SubtitleSettings() = default;
    virtual SubtitleAudioSource subtitleAudioSource() const = 0;
    virtual const QString& subtitleLocaleID() const = 0;
    virtual void setSubtitleLocaleID(const QString& value) = 0;
};

} // namespace tavrin
