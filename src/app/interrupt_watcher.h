// Turns Ctrl-C (SIGINT) into a call on a thread of its own, so that a program blocked in a
// page fetch can still be interrupted. Construct it in main before any other thread starts.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <thread>

namespace lovidar {

class InterruptWatcher {
public:
    // onInterrupt runs on the watcher's thread for the first Ctrl-C; a second Ctrl-C ends the
    // process at once with status 130.
    explicit InterruptWatcher(std::function<void()> onInterrupt);
    ~InterruptWatcher(); // joins the watcher's thread
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool interrupted() const { return m_interrupted.load(); }

private:
    void watch();

    std::function<void()> m_onInterrupt;
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_closing{false};
    std::thread m_thread;
};

} // namespace lovidar
