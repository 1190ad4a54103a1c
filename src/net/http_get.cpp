// One HTTP or HTTPS GET of a whole resource on libcurl, into memory or into a file, with
// progress, body and end notices raised on the calling thread in a fixed order.
#include "net/http_get.h"

#include <curl/curl.h>

#include <mutex>

#include "net/getter_state.h"
#include "net/http_request.h"

namespace lovidar {

struct THIHTTP_Get::Impl : GetterState {};

THIHTTP_Get::THIHTTP_Get() : m_impl(new Impl) {}

THIHTTP_Get::~THIHTTP_Get() {
    delete m_impl;
}

void THIHTTP_Get::setAddressSource(std::function<std::string()> source) {
    m_impl->addressSource = std::move(source);
}

void THIHTTP_Get::setFileNameSource(std::function<std::string()> source) {
    m_impl->fileNameSource = std::move(source);
}

void THIHTTP_Get::setNotices(Notices notices) {
    m_impl->notices = std::move(notices);
}

void THIHTTP_Get::setLimits(const TransferLimits& limits) {
    m_impl->limits = limits;
}

const TransferLimits& THIHTTP_Get::limits() const {
    return m_impl->limits;
}

void THIHTTP_Get::setMinimumSize(std::optional<PictureSize> size) {
    m_impl->minimumSize = size;
}

void THIHTTP_Get::setCaFile(std::string path) {
    m_impl->caFile = std::move(path);
}

const HttpOutcome& THIHTTP_Get::outcome() const {
    return m_impl->outcome;
}

void THIHTTP_Get::setCookieFile(std::string path) {
    m_impl->cookieFile = std::move(path);
}

bool THIHTTP_Get::captchaHeaderSeen() const {
    return m_impl->captcha;
}

std::string THIHTTP_Get::finalAddress() const {
    return m_impl->finalAddress;
}

void THIHTTP_Get::download() {
    // A copy, so that a notice may even replace the getter's notices.
    const Notices notices = m_impl->notices;
    m_impl->stopFlag = false;
    m_impl->captcha = false;
    m_impl->finalAddress.clear();
    {
        HttpRequest request(*m_impl, notices);
        request.run();
    }
    if (notices.end) {
        notices.end();
    }
}

void THIHTTP_Get::stop() {
    m_impl->stopFlag = true;
}

void THIHTTP_Get::abort() {
    m_impl->aborted = true;
    std::lock_guard lock(m_impl->multiLock);
    if (m_impl->multi != nullptr) {
        curl_multi_wakeup(m_impl->multi);
    }
}

} // namespace lovidar
