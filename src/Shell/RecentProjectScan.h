#pragma once

#include <QStringList>

namespace tavrin {

// The newest project bundles found directly in a folder: its "*.tavrin" folders (extension exactly
// "tavrin"; hidden entries skipped), newest content modification first, at most limit of them. An entry whose
// date cannot be read counts as oldest; an unreadable folder gives an empty list. Absolute paths.
QStringList scanRecentProjects(const QString& folder, int limit);

// The same over the recordings folder in use (Preferences::shared()).
QStringList scanRecentProjects(int limit);

} // namespace tavrin
