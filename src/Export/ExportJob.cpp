#include "Export/ExportJob.h"

#include "Composition/ExportFailure.h"
#include "Render/Compositor.h"
#include "Support/ProcessMemory.h"
#include "Support/Log.h"

#include <QThreadPool>

#include <chrono>
#include <exception>
#include <memory>

namespace tavrin {

namespace {

// At an export's start, the looks drawn longer ago than this give their cached layers back: a preview that is
// playing draws far more often.
constexpr std::chrono::milliseconds kIdleLooksAtStart{250};

} // namespace

QFuture<void> runExportJob(
    std::function<void(QPromise<void>& promise)> work, std::shared_ptr<const Compositor> compositor)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work), compositor = std::move(compositor)] {
        // The layers of looks drawn earlier (other output sizes, stills, a paused preview, which draws its own
        // again when it next draws) would stay beside the export's for its whole length.
        if (compositor) {
            try {
                compositor->releaseIdleLayers(kIdleLooksAtStart);
            } catch (const std::exception& error) {
                qCDebug(log::exporter) << "the compositor's idle layers were not released:" << error.what();
            }
        }
        // What the editing freed (a preview's frames, pictures drawn and dropped) lies in holes between the
        // blocks still in use, and the allocator keeps such pages resident; the encoder's frames mostly do not
        // fit those holes and would stay beside them for the whole export, so they go back first.
        releaseFreedMemory();
        try {
            if (!promise->isCanceled())
                work(*promise);
        } catch (...) {
            if (!promise->isCanceled())
                promise->setException(std::current_exception());
            else
                qCDebug(log::exporter) << "an export failed after it was cancelled";
        }
        // The export's frames, decoders and encoder are gone by now; what they freed goes back to the system
        // before the export reports its end, rather than staying with the threads that freed it.
        releaseFreedMemory();
        promise->finish();
    });
    return future;
}

Compositor& requireCompositor(Compositor* compositor)
{
    if (!compositor)
        throw ExportFailure::renderFailed(QStringLiteral("no compositor"));
    return *compositor;
}

} // namespace tavrin
