// One HTTP or HTTPS request of a whole resource on libcurl, into memory or into a file, with
// progress, body and end notices raised on the calling thread in a fixed order.
#include "net/http_getter.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "net/getter_state.h"
#include "net/http_request.h"

namespace lovidar {

struct HttpGetter::Impl : GetterState {};

HttpGetter::HttpGetter() : m_impl(new Impl) {}

HttpGetter::~HttpGetter() {
    delete m_impl;
}

void HttpGetter::setAddressSource(std::function<std::string()> source) {
    m_impl->addressSource = std::move(source);
}

void HttpGetter::setFileNameSource(std::function<std::string()> source) {
    m_impl->fileNameSource = std::move(source);
}

void HttpGetter::setNotices(Notices notices) {
    m_impl->notices = std::move(notices);
}

void HttpGetter::setLimits(const TransferLimits& limits) {
    m_impl->limits = limits;
}

const TransferLimits& HttpGetter::limits() const {
    return m_impl->limits;
}

void HttpGetter::setMinimumSize(std::optional<PictureSize> size) {
    m_impl->minimumSize = size;
}

void HttpGetter::setPost(std::optional<PostBody> body) {
    m_impl->post = std::move(body);
}

void HttpGetter::setHeaders(std::vector<std::string> lines) {
    m_impl->headers = std::move(lines);
}

void HttpGetter::setSendProgress(
    std::function<void(std::uint64_t sent, std::uint64_t total)> progress) {
    m_impl->sendProgress = std::move(progress);
}

void HttpGetter::setCaFile(std::string path) {
    m_impl->caFile = std::move(path);
}

const HttpOutcome& HttpGetter::outcome() const {
    return m_impl->outcome;
}

void HttpGetter::setCookieFile(std::string path) {
    m_impl->cookieFile = std::move(path);
}

bool HttpGetter::captchaHeaderSeen() const {
    return m_impl->captcha;
}

std::string HttpGetter::finalAddress() const {
    return m_impl->finalAddress;
}

void HttpGetter::download() {
    // A copy, so that a notice may even replace the getter's notices.
    const Notices notices = m_impl->notices;
    m_impl->stopFlag = false;
    m_impl->captcha = false;
    m_impl->finalAddress.clear();
    m_impl->redirectAfterPost.clear();
    const auto started = std::chrono::steady_clock::now();
    {
        HttpRequest request(*m_impl, notices);
        request.run();
    }
    if (!m_impl->redirectAfterPost.empty()) {
        // Asked for as a browser asks for the page a form's answer points to, within what is
        // left of the POST's deadline.
        HttpRequest::FollowUp followUp{std::exchange(m_impl->redirectAfterPost, {}),
                                       m_impl->limits};
        if (followUp.limits.deadline.count() > 0) {
            using std::chrono::milliseconds;
            const auto spent = std::chrono::duration_cast<milliseconds>(
                std::chrono::steady_clock::now() - started);
            followUp.limits.deadline = std::max(followUp.limits.deadline - spent, milliseconds(1));
        }
        HttpRequest request(*m_impl, notices, &followUp);
        request.run();
    }
    if (notices.end) {
        notices.end();
    }
}

void HttpGetter::stop() {
    m_impl->stopFlag = true;
}

void HttpGetter::abort() {
    m_impl->aborted = true;
    std::lock_guard lock(m_impl->multiLock);
    if (m_impl->multi != nullptr) {
        curl_multi_wakeup(m_impl->multi);
    }
}

} // namespace lovidar
