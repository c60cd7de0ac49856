#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>

namespace tavrin {

class Compositor;

// How the MP4 and the GIF export deliver their outcome. The work runs on the global thread pool with the
// promise of the returned future, and checks promise.isCanceled() as it goes. The future then finishes when the
// work returns, ends cancelled when it was cancelled (with no exception, whatever the work threw afterwards),
// and otherwise fails with the exception the work threw, exactly as it was thrown: ExportFailure for the
// exports' own failures, never wrapped in QUnhandledException. Before the work starts, the compositor the export
// draws with (when given) frees the layers of looks not drawn in the last moments, and the allocator hands back
// what is free.
QFuture<void> runExportJob(
    std::function<void(QPromise<void>& promise)> work, std::shared_ptr<const Compositor> compositor = nullptr);

// The compositor an export draws with; an export without one fails with ExportFailure::renderFailed.
Compositor& requireCompositor(Compositor* compositor);

} // namespace tavrin
