#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tavrin::ChosenPicture {

// Whether the picture file the user chose for a look (a background, a logo) may be used: a whole picture within
// the decoding limits (ImageImport::fromChosenFile). A refused file is told at once in an alert over parent, titled
// title, whose text names the file and says why; the caller then changes nothing, and answered (when given) runs
// once the alert is answered. Reads and decodes the first frame on the calling thread. Main thread.
bool accept(QWidget* parent, const QString& path, const QString& title, std::function<void()> answered = {});

} // namespace tavrin::ChosenPicture
