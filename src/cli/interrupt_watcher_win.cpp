// Ctrl-C, Ctrl-Break and the close of the console window, taken by a console control handler
// and handed to a dedicated thread, as sigwait does it on POSIX. Logoff and shutdown are not
// among them: Windows sends those events only to processes that have not loaded user32, and
// QtCore loads it; such a program is ended by the session's end as by any other.
#include "cli/interrupt_watcher.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>

namespace lovidar {

namespace {

// One watcher per process: the handler reaches it through these.
HANDLE g_wake = nullptr;             // auto-reset: a signal is pending, or the watcher is to end
std::atomic<int> g_pendingSignal{0}; // the newest signal not yet taken by the watcher
std::atomic<int> g_signalCount{0};   // signals raised, for the second one that ends at once

BOOL WINAPI onConsoleEvent(DWORD type) {
    // Ctrl-C and Ctrl-Break are the user's interrupt; the close of the window asks the
    // program to end.
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
        return FALSE;
    const int signal = type == CTRL_CLOSE_EVENT ? SIGTERM : SIGINT;
    g_signalCount.fetch_add(1);
    g_pendingSignal.store(signal);
    ::SetEvent(g_wake);
    if (signal == SIGTERM) {
        // The system ends the process as soon as this returns from the close event; waiting
        // here leaves the program its few seconds to abandon its downloads and end by itself.
        ::Sleep(INFINITE);
    }
    return TRUE;
}

} // namespace

InterruptWatcher::InterruptWatcher(std::function<void(int)> onInterrupt)
    : m_onInterrupt(std::move(onInterrupt)) {
    g_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
    m_thread = std::thread(&InterruptWatcher::watch, this);
}

InterruptWatcher::~InterruptWatcher() {
    ::SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
    m_closing.store(true);
    ::SetEvent(g_wake);
    m_thread.join();
    ::CloseHandle(g_wake);
    g_wake = nullptr;
}

void InterruptWatcher::watch() {
    int handled = 0;
    for (;;) {
        ::WaitForSingleObject(g_wake, INFINITE);
        if (m_closing.load())
            return;
        const int raised = g_signalCount.load();
        if (raised == handled)
            continue;
        handled = raised;
        take(g_pendingSignal.load());
    }
}

} // namespace lovidar
