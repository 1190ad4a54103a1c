// Idle libcurl multi handles kept between requests: each holds the connections its transfers
// left open, so that the next request to the same server skips the connect and TLS handshake.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace lovidar {

// A handle is lent to one request at a time and so used by one thread at a time; libcurl's
// shared connection cache is not safe for transfers running on several threads at once.
class ConnectionPool {
public:
    static constexpr std::size_t kCapacity = 8;
    // Idle connections one handle keeps (a redirect may leave one to another host).
    static constexpr long kConnectionsPerHandle = 4;

    explicit ConnectionPool(std::size_t capacity = kCapacity);
    // Closes every idle connection; call before curl_global_cleanup.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The handle given back last, or a new one when none is idle; nullptr if libcurl cannot
    // make one.
    CURLM* take();
    // For a handle whose last transfer ended cleanly: kept for the next request, or
    // cleaned up when the pool is full. A handle after an aborted or failed transfer is
    // cleaned up by its user instead, so that no half-used connection is ever lent out.
    void giveBack(CURLM* multi);
    std::size_t idleCount() const;

    // A handle as the pool lends them, for requests made while no pool exists.
    static CURLM* newHandle();

private:
    const std::size_t m_capacity;
    mutable std::mutex m_lock;
    std::vector<CURLM*> m_idle; // guarded by m_lock
};

} // namespace lovidar
