#pragma once

#include <functional>

namespace tavrin {

// Runs work on the application's thread (the thread of the QCoreApplication) and waits for it; an exception it
// throws is rethrown on the calling thread. On that thread itself it runs at once. Returns false, running nothing,
// when there is no application object. The application's thread must be turning its event loop.
bool runOnApplicationThread(const std::function<void()>& work);

} // namespace tavrin
