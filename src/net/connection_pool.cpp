// Idle libcurl multi handles kept between requests, with the connections they hold.
#include "net/connection_pool.h"

namespace lovidar {

ConnectionPool::ConnectionPool(std::size_t capacity) : m_capacity(capacity) {
    m_idle.reserve(capacity);
}

ConnectionPool::~ConnectionPool() {
    for (CURLM* multi : m_idle) {
        curl_multi_cleanup(multi);
    }
}

CURLM* ConnectionPool::take() {
    {
        std::lock_guard lock(m_lock);
        if (!m_idle.empty()) {
            CURLM* multi = m_idle.back();
            m_idle.pop_back();
            return multi;
        }
    }
    return newHandle();
}

void ConnectionPool::giveBack(CURLM* multi) {
    if (multi == nullptr) {
        return;
    }
    {
        std::lock_guard lock(m_lock);
        if (m_idle.size() < m_capacity) {
            m_idle.push_back(multi);
            return;
        }
    }
    // Outside the lock: closing connections may take a while (TLS close notices).
    curl_multi_cleanup(multi);
}

std::size_t ConnectionPool::idleCount() const {
    std::lock_guard lock(m_lock);
    return m_idle.size();
}

CURLM* ConnectionPool::newHandle() {
    CURLM* multi = curl_multi_init();
    if (multi != nullptr) {
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kConnectionsPerHandle);
    }
    return multi;
}

} // namespace lovidar
