// The HTTP client's process-wide set-up: libcurl's global initialisation and the name
// look-up cache shared by every getter.
#include "net/http_global.h"

#include <curl/curl.h>

#include <mutex>

namespace lovidar {

namespace {

CURLSH* g_share = nullptr;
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

HttpGlobal::HttpGlobal() {
    m_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!m_ok) {
        return;
    }
    // Only name look-ups are shared: libcurl does not support sharing live connections
    // between threads that transfer at the same time.
    g_share = curl_share_init();
    if (g_share != nullptr) {
        curl_share_setopt(g_share, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(g_share, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(g_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
}

HttpGlobal::~HttpGlobal() {
    if (g_share != nullptr) {
        curl_share_cleanup(g_share);
        g_share = nullptr;
    }
    if (m_ok) {
        curl_global_cleanup();
    }
}

} // namespace lovidar
