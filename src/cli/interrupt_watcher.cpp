// Ctrl-C, SIGTERM and SIGHUP watched by sigwait on a dedicated thread.
#include "cli/interrupt_watcher.h"

#include <signal.h>

namespace lovidar {

namespace {

// SIGUSR1 only wakes the watcher when it is to end; SIGINT is Ctrl-C, SIGTERM a request to
// end (kill, a service manager) and SIGHUP the loss of the terminal.
sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    return set;
}

} // namespace

InterruptWatcher::InterruptWatcher(std::function<void(int)> onInterrupt)
    : m_onInterrupt(std::move(onInterrupt)) {
    // Blocked here, before any other thread exists, so every later thread inherits the mask
    // and the signals reach only sigwait below, never interrupting a system call elsewhere.
    sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A write to a closed pipe (standard error piped into `head`) then fails with EPIPE, and
    // the progress ends the run in order.
    ::signal(SIGPIPE, SIG_IGN);
    m_thread = std::thread(&InterruptWatcher::watch, this);
}

InterruptWatcher::~InterruptWatcher() {
    m_closing.store(true);
    pthread_kill(m_thread.native_handle(), SIGUSR1);
    m_thread.join();
}

void InterruptWatcher::watch() {
    const sigset_t set = watchedSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        if (signal == SIGUSR1) {
            if (m_closing.load())
                return;
            continue;
        }
        take(signal);
    }
}

} // namespace lovidar
