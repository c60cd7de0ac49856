#pragma once

#include <QFuture>

#include <exception>
#include <optional>

namespace tavrin {

// How a finished future ended: with its value, with a failure, or cancelled. Qt 6.4 marks a future that holds
// an exception as cancelled too, so isCanceled() alone cannot tell a failure from a cancel.
template <class T> struct FutureEnding {
    std::optional<T> value;
    std::exception_ptr failure;

    bool cancelled() const { return !value && !failure; }
};

template <class T> FutureEnding<T> endingOf(QFuture<T> future)
{
    FutureEnding<T> ending;
    try {
        future.waitForFinished(); // rethrows the future's exception
        if (future.resultCount() > 0)
            ending.value = future.result();
    } catch (...) {
        ending.failure = std::current_exception();
    }
    return ending;
}

} // namespace tavrin
