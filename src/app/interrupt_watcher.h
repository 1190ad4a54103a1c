// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a call on a thread of its own, so that a
// program blocked in a page fetch can still end in order. Construct it in main before any
// other thread starts.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <thread>

namespace lovidar {

class InterruptWatcher {
public:
    // onInterrupt runs on the watcher's thread for the first of these signals, with its
    // number; a second one ends the process at once with status 128 + its number.
    explicit InterruptWatcher(std::function<void(int signal)> onInterrupt);
    ~InterruptWatcher(); // joins the watcher's thread
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool interrupted() const { return m_interrupted.load(); }

    // The exit status of a program ended by `signal`, as a shell reports it.
    static constexpr int exitStatus(int signal) { return 128 + signal; }

private:
    void watch();

    std::function<void(int)> m_onInterrupt;
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_closing{false};
    std::thread m_thread;
};

} // namespace lovidar
