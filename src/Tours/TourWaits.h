#pragma once

#include "SelfTest/UIPreviewDump.h"
#include "Support/FutureWait.h"

#include <QFuture>

#include <functional>

namespace tavrin::TourWaits {

// The future's result, the event loop turning until it is there, so the application's windows are laid out and
// drawn and its main-thread work runs meanwhile. What the work threw is thrown here.
template <typename T>
T result(QFuture<T> future)
{
    return awaitTurningEvents(std::move(future));
}

// Turns the event loop for about `seconds`.
inline void turn(double seconds)
{
    UIPreviewDump::turnEventLoop(seconds);
}

// Checks ready() up to `checks` times, turning the event loop `pause` seconds after each check that fails; true
// once it held. A check that holds costs no pause.
inline bool poll(const std::function<bool()>& ready, int checks, double pause)
{
    return UIPreviewDump::waitFor(ready, checks, pause);
}

} // namespace tavrin::TourWaits
