// The HTTP client's process-wide set-up: libcurl's global initialisation, the name look-up
// cache shared by every getter and the pool of idle connections.
#include "net/http_global.h"

#include <curl/curl.h>

#include <mutex>

#include "net/connection_pool.h"

namespace lovidar {

namespace {

CURLSH* g_share = nullptr;
ConnectionPool* g_pool = nullptr;
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    g_shareLocks[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void*) {
    g_shareLocks[data].unlock();
}

} // namespace

void* HttpGlobal::shareHandle() {
    return g_share;
}

ConnectionPool* HttpGlobal::connectionPool() {
    return g_pool;
}

HttpGlobal::HttpGlobal() {
    m_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!m_ok) {
        return;
    }
    // Only name look-ups are shared: libcurl does not support sharing live connections
    // between threads that transfer at the same time. Connections are kept instead in idle
    // multi handles, each lent to one request at a time.
    g_share = curl_share_init();
    if (g_share != nullptr) {
        curl_share_setopt(g_share, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(g_share, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(g_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    g_pool = new ConnectionPool;
}

HttpGlobal::~HttpGlobal() {
    // The pooled connections go first: closing them still needs libcurl.
    delete g_pool;
    g_pool = nullptr;
    if (g_share != nullptr) {
        curl_share_cleanup(g_share);
        g_share = nullptr;
    }
    if (m_ok) {
        curl_global_cleanup();
    }
}

} // namespace lovidar
