#pragma once

#include <QString>

namespace tavrin {

class Error;

// The reason an alert gives for an error: its sentence, followed for a file that could not be written by what the
// system said ("Could not save “Shot.png”. No space left on device."); the sentence alone when the detail is empty
// or only the path the sentence names.
QString reasonOf(const Error& error);
// What the system said of a file's failure, ending in a full stop ("No space left on device."); empty when error is
// no file's failure or its detail is empty or only a path.
QString systemSaid(const Error& error);

} // namespace tavrin
