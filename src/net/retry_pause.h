// The pause before a request is made again, which another thread can cut short for good.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lovidar {

class RetryPause {
public:
    // False when cancel() came, before or during the pause.
    bool wait(std::chrono::milliseconds delay) {
        std::unique_lock lock(m_lock);
        return !m_wake.wait_for(lock, delay, [this] { return m_cancelled; });
    }
    // From any thread; sticky: every later wait() ends at once too.
    void cancel() {
        {
            std::lock_guard lock(m_lock);
            m_cancelled = true;
        }
        m_wake.notify_all();
    }
    bool cancelled() const {
        std::lock_guard lock(m_lock);
        return m_cancelled;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_cancelled = false; // guarded by m_lock
};

} // namespace lovidar
