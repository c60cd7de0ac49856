#include "ExportDialog/QuickExportCard.h"

#include "Export/GifExportPlan.h"
#include "Project/RecordingProject.h"

#include <algorithm>
#include <cmath>

namespace tavrin::QuickExportCard {

QSize size(const RecordingProject& project, bool introducing)
{
    const int width = introducing ? 400 : 320;
    // The presets' ratios are the GIF export's; only the floor differs (0.2 here, 0.01 there).
    const double ratio = std::max(0.2, GifExportPlan::aspectRatio(project.render.aspect, project.metadata.pixelSize));
    return { width, int(std::lround(width / ratio)) };
}

} // namespace tavrin::QuickExportCard
