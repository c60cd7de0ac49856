#pragma once

namespace tavrin {

// libavfilter is loaded when a filter graph is first made (see Platform/Loading/LateLibrary.h).
namespace LateFilters {
// Starts loading it on the global pool, so that a graph made soon after (the preview's first play) does not wait
// for the loader.
void loadAhead();
}

} // namespace tavrin
