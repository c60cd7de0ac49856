#pragma once

// Internal to Platform/X11: a thread that waits for the events of one connection.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tavrin {

class X11Connection;

// Runs setup on the thread, then hands every event of the connection to handle until stop(). The thread
// waits in poll() on the connection and on an eventfd that stop() signals, so stop() wakes it at once and
// joins it: after stop() returns no thread is left and no handler runs, also when stop() came before the
// thread got to setup (setup then never runs). setup returning false ends the thread (nothing to listen to).
class X11EventThread {
public:
    X11EventThread(std::string name, X11Connection& connection, std::function<bool()> setup,
                   std::function<void(void*)> handle);
    ~X11EventThread();
    X11EventThread(const X11EventThread&) = delete;
    X11EventThread& operator=(const X11EventThread&) = delete;

    void start();
    void stop();

private:
    void run();

    const std::string m_name;
    X11Connection& m_connection;
    const std::function<bool()> m_setup;
    const std::function<void(void*)> m_handle; // takes an xcb_generic_event_t*
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread; // owned by the thread that calls start/stop
};

} // namespace tavrin
