#pragma once

#include <QString>

namespace tavrin {

// How far a running export has come. Exporters hand it by value to their progress callback, from the export's
// own thread; whoever shows it hops to the main thread.
struct ExportProgress {
    double fraction = 0; // share of the work done, 0 to 1
    QString stage;       // a short name of the current stage ("Rendering", "Encoding", "Done")

    bool operator==(const ExportProgress&) const = default;
};

} // namespace tavrin
