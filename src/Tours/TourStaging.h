#pragma once

#include "Project/RecordingProject.h"

#include <QString>
#include <QUuid>

namespace tavrin {

// The demo project every picture of the screenshot tour shows, and the look and edit the documentation shows on
// it: the ember gradient, the logo, a prepared (but switched off) watermark, a highlighted rectangle, an arrow
// and a caption, and the end of the recording at double speed.
namespace TourStaging {

// The annotations the later stages point at.
struct Staged {
    QUuid arrow;
    QUuid caption;
};

// "Tavrin/Demo" in the user's cache folder (QStandardPaths::GenericCacheLocation).
QString demoFolder();
// The demo bundle's and the logo's names in that folder.
inline constexpr const char* bundleName = "Acme Analytics \u2013 Export walkthrough.tavrin";
inline constexpr const char* logoName = "acme-logo.png";

// The logo as a picture: a 360 x 104 white card (92 % opaque, corners of 26) with a violet mark (64 x 64 at
// 20, 20, corners of 18) holding a white dot, and "Acme" in the demo scene's bold at 50 points. Null only when
// its memory cannot be had.
QImage logo();
// Draws logo() into `path` as PNG and returns the path. Throws TourError "cannot draw the logo" or "cannot write
// acme-logo.png".
QString writeLogo(const QString& path);

// Gives the project, in memory, the tour's look and edit: the default look with the ember gradient, the logo at
// logoPath bottom-trailing at 0.06 of the height, the watermark diagonal at opacity 0.1 but off; exactly three new
// annotations (rectangle, arrow, caption), replacing any; the cut list split at 6.8 s of output and the second
// clip, when there is one, at speed 2. Returns the arrow's and the caption's ids, new on every call.
Staged stage(RecordingProject& project, const QString& logoPath);

} // namespace TourStaging

} // namespace tavrin
