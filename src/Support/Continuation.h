#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace tavrin {

// Continues a future on the thread of `context` once it finished: `continueWith(future, context, fn)` does what
// `future.then(context, fn)` does, and is what the code uses instead. Qt 6.4's `then` can run a continuation twice
// when the future finishes on another thread at the moment the continuation is attached: the second run works on
// the moved-from promise and corrupts the heap. Here the wait goes through a QFutureWatcher, whose hand-over is
// safe against that race.
//
// As with `then`: fn takes the finished QFuture<T> (and is always called), or its result (or nothing, for a void
// future) and is then called only when the future succeeded; an exception or a cancellation of the future passes
// on to the returned future instead. What fn returns (or throws) is the returned future's result (or exception).
// A future finished already is continued at once when the caller is on the context's thread; otherwise, and for
// one still running, fn runs later from the context thread's event loop. Without context (destroyed first) fn is
// not called and the returned future is cancelled.
namespace continuation {

template <class T, class F> constexpr bool takesFuture = std::is_invocable_v<F&, QFuture<T>>;

template <class T, class F> auto call(F& fn, const QFuture<T>& done)
{
    if constexpr (takesFuture<T, F>)
        return std::invoke(fn, done);
    else if constexpr (std::is_void_v<T>)
        return std::invoke(fn);
    else
        return std::invoke(fn, done.result());
}

template <class T, class F> using Result = decltype(call<T>(std::declval<F&>(), std::declval<const QFuture<T>&>()));

template <class T, class F> void settle(QPromise<Result<T, F>>& promise, F& fn, QFuture<T> done)
{
    promise.start();
    try {
        if constexpr (!takesFuture<T, F>) {
            done.waitForFinished(); // rethrows what the job threw
            if (done.isCanceled()) {
                promise.future().cancel();
                promise.finish();
                return;
            }
        }
        if constexpr (std::is_void_v<Result<T, F>>)
            call<T>(fn, done);
        else
            promise.addResult(call<T>(fn, done));
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

// Waits through a watcher made on the context's thread: its finished signal comes from that thread's event loop,
// also for a future finished already.
template <class T, class F> auto watch(const QFuture<T>& future, QObject* context, F fn) -> QFuture<Result<T, F>>
{
    using R = Result<T, F>;
    Q_ASSERT(context);
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> result = promise->future();
    // Made on the context's thread: the watcher's signal arrives there.
    auto* watcher = new QFutureWatcher<T>;
    watcher->moveToThread(context->thread());
    watcher->setParent(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, promise, fn = std::move(fn)]() mutable {
        watcher->deleteLater();
        continuation::settle<T>(*promise, fn, watcher->future());
    });
    watcher->setFuture(future);
    return result;
}

} // namespace continuation

template <class T, class F>
auto continueWith(const QFuture<T>& future, QObject* context, F fn) -> QFuture<continuation::Result<T, F>>
{
    using R = continuation::Result<T, F>;
    Q_ASSERT(context);
    if (future.isFinished() && QThread::currentThread() == context->thread()) {
        QPromise<R> promise;
        QFuture<R> result = promise.future();
        continuation::settle<T>(promise, fn, future);
        return result;
    }
    return continuation::watch(future, context, std::move(fn));
}

// The same, except that fn always runs later from the context thread's event loop, never inside this call, also
// for a future finished already: for a caller that goes on changing what fn reads (or whose caller does), or that
// asks while it paints. Whether a pool job ended before its continuation was attached is a matter of timing; this
// makes the order the same on a busy machine as on a quiet one.
template <class T, class F>
auto continueLater(const QFuture<T>& future, QObject* context, F fn) -> QFuture<continuation::Result<T, F>>
{
    return continuation::watch(future, context, std::move(fn));
}

} // namespace tavrin
