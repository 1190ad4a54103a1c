// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a call on a thread of its own, so that a
// program blocked in a page fetch can still end in order; and ignores SIGPIPE, so that a closed
// pipe shows as a failed write instead of ending the program unseen. Construct it in main
// before any other thread starts.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "cli/cli_files.h"

namespace lovidar {

class InterruptWatcher {
public:
    // Signals within this time of the first repeat its request: timeout(1) signals both the
    // program and its group, and a user presses Ctrl-C twice while the program cleans up.
    static constexpr std::chrono::seconds kSameRequest{5};

    // onInterrupt runs on the watcher's thread for the first of these signals, with its
    // number; a later one ends the process at once with status 128 + its number, unless it
    // comes within kSameRequest of the first.
    explicit InterruptWatcher(std::function<void(int signal)> onInterrupt);
    ~InterruptWatcher(); // joins the watcher's thread
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool interrupted() const { return m_interrupted.load(); }

    // The exit status of a program ended by `signal`, as a shell reports it.
    static constexpr int exitStatus(int signal) { return 128 + signal; }

private:
    void watch();
    // On the watcher's thread, for each signal taken.
    void take(int signal) {
        const auto now = std::chrono::steady_clock::now();
        if (m_interrupted.exchange(true)) {
            if (now - m_first < kSameRequest)
                return; // the clean-up the first one started goes on
            restoreConsole(); // the console lovidar-cli changed is the shell's too
            std::_Exit(exitStatus(signal));
        }
        m_first = now;
        if (m_onInterrupt)
            m_onInterrupt(signal);
    }

    std::function<void(int)> m_onInterrupt;
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_closing{false};
    std::chrono::steady_clock::time_point m_first; // of the first signal; the watcher's own
    std::thread m_thread;
};

} // namespace lovidar
