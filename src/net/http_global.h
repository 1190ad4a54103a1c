// The HTTP client's process-wide set-up: libcurl's global initialisation, the name look-up
// cache shared by every getter and the pool of idle connections. A program holds one for its
// whole run.
#pragma once

namespace lovidar {

class ConnectionPool;

// Construct it in main before any thread starts and keep it until every getter is gone;
// tests hold one in their fixture. Only one may exist at a time.
class HttpGlobal {
public:
    HttpGlobal();
    ~HttpGlobal();
    HttpGlobal(const HttpGlobal&) = delete;
    HttpGlobal& operator=(const HttpGlobal&) = delete;

    bool ok() const { return m_ok; }

    // The share object (a CURLSH*) for the getters; nullptr while no HttpGlobal exists, and
    // requests then share nothing.
    static void* shareHandle();
    // The idle connections lent to requests; nullptr while no HttpGlobal exists, and each
    // request then opens its own.
    static ConnectionPool* connectionPool();

private:
    bool m_ok = false;
};

} // namespace lovidar
