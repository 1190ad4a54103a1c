// One request of an HTTP getter on libcurl: the transfer, the answer's headers, the body
// handed to its sink, and the outcome decided at the end.
#include "net/http_request.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "net/connection_pool.h"
#include "net/easy_handle.h"
#include "net/http_global.h"
#include "net/transfer_pace.h"
#include "net/wire_address.h"

namespace lovidar {

namespace {

constexpr std::size_t kPartSize = 1025;
// Only a safety net: curl_multi_poll also wakes for libcurl's own timers, for abort() and
// when the transfer's pace is due to be looked at.
constexpr std::chrono::milliseconds kPollWait{1000};

} // namespace

HttpRequest::HttpRequest(GetterState& getter, const HttpGetter::Notices& notices,
                         const FollowUp* followUp)
    : m_getter(getter), m_notices(notices), m_outcome(getter.outcome), m_followUp(followUp),
      m_post(followUp == nullptr && getter.post ? &*getter.post : nullptr),
      m_limits(followUp != nullptr ? followUp->limits : getter.limits),
      m_picture(getter.outcome, getter.limits, getter.minimumSize) {
    m_outcome = HttpOutcome{};
    m_outcome.limits = m_limits;
}

void HttpRequest::run() {
    if (m_getter.aborted) {
        m_outcome.failure = Failure::Stopped;
        return;
    }
    const std::string address = m_followUp != nullptr    ? m_followUp->address
                                : m_getter.addressSource ? m_getter.addressSource()
                                                         : std::string();
    if (!isWebAddress(address)) {
        m_outcome.failure = Failure::NotFetched;
        return;
    }
    // The easy handle is this request's own; the multi handle is borrowed together with the
    // connections earlier requests left open in it.
    ConnectionPool* pool = HttpGlobal::connectionPool();
    CURL* easy = curl_easy_init();
    CURLM* multi = pool != nullptr ? pool->take() : ConnectionPool::newHandle();
    EasyParts parts; // cleaned up after the handle
    const EasySetup setup{m_getter.caFile,
                          m_getter.cookieFile,
                          &HttpRequest::onBody,
                          &HttpRequest::onHeader,
                          this,
                          m_post,
                          m_getter.headers,
                          parts};
    if (easy != nullptr && multi != nullptr && setUpEasyHandle(easy, address, setup)) {
        m_easy = easy;
        transfer(easy, multi);
    }
    if (multi != nullptr) {
        curl_multi_remove_handle(multi, easy);
    }
    char* reached = nullptr;
    if (easy != nullptr) {
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &reached);
    }
    const std::string finalAddress = reached != nullptr ? reached : "";
    // Read after transfer() has withdrawn the handle from abort(): a handle that an abort may
    // have woken, or whose transfer broke off, is never lent again.
    const bool clean = m_finished && m_result == CURLE_OK && !m_getter.aborted;
    if (clean && m_redirected) {
        char* next = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next);
        m_getter.redirectAfterPost = next != nullptr ? next : "";
    } else if (clean) {
        answerArrived(); // a finished transfer is an answer, whatever its headers showed
    }
    settle(m_finished ? m_result : CURLE_ABORTED_BY_CALLBACK);
    curl_easy_cleanup(easy);
    m_easy = nullptr;
    if (pool != nullptr && clean) {
        pool->giveBack(multi);
    } else if (multi != nullptr) {
        curl_multi_cleanup(multi);
    }

    if (!m_arrived) {
        return; // no answer: no progress, no body, no file
    }
    m_getter.finalAddress = finalAddress;
    if (!m_stoppedByFlag && m_notices.progress) {
        // The read that found the end of the body (or failed) reports the unchanged total.
        m_notices.progress(m_outcome.received);
    }
    if (m_notices.body) {
        m_notices.body(m_phase == Phase::Memory ||
                               (m_phase == Phase::Refusing && m_fileName.empty())
                           ? m_page.text()
                           : std::string_view());
    }
}

void HttpRequest::transfer(CURL* easy, CURLM* multi) {
    {
        std::lock_guard lock(m_getter.multiLock);
        if (m_getter.aborted || curl_multi_add_handle(multi, easy) != CURLM_OK) {
            return;
        }
        m_getter.multi = multi;
    }
    TransferPace pace(m_limits, TransferPace::Clock::now());
    while (!m_getter.aborted) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                m_finished = true;
                m_result = message->data.result;
            }
        }
        if (m_post != nullptr) {
            sendingProgressed(easy);
        }
        if (m_finished || running == 0) {
            break;
        }
        const auto now = TransferPace::Clock::now();
        const TransferPace::Verdict verdict = pace.check(now, m_brought + m_sent);
        if (verdict != TransferPace::Verdict::OnPace) {
            // A slow host fails at once, whatever it has sent: the slot goes on.
            refuse(verdict == TransferPace::Verdict::TooSlow ? Failure::TooSlow : Failure::Overdue);
            break;
        }
        const auto wait = std::min(kPollWait, pace.checkWithin(now));
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) !=
            CURLM_OK) {
            break;
        }
    }
    std::lock_guard lock(m_getter.multiLock);
    m_getter.multi = nullptr;
}

void HttpRequest::sendingProgressed(CURL* easy) {
    curl_off_t sent = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK || sent <= 0 ||
        static_cast<std::uint64_t>(sent) == m_sent) {
        return;
    }
    m_sent = static_cast<std::uint64_t>(sent);
    if (m_getter.sendProgress) {
        curl_off_t total = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total);
        m_getter.sendProgress(m_sent, std::max(m_sent, total > 0 ? static_cast<std::uint64_t>(total)
                                                                 : m_post->bytes.size()));
    }
}

std::size_t HttpRequest::takeBody(const char* data, std::size_t size) {
    if (m_redirected) {
        return size; // the redirect's own body is nobody's
    }
    answerArrived();
    const Phase sink = m_phase;
    std::size_t done = 0;
    while (done < size && m_phase != Phase::Refusing) {
        if (m_getter.aborted) {
            refuse(Failure::Stopped); // no part after this one is taken
            break;
        }
        std::size_t part = std::min(kPartSize, size - done);
        if (m_phase == Phase::Memory && part > m_page.room()) {
            part = m_page.room();
            refuse(Failure::TooLarge);
        } else if (m_phase != Phase::Memory) {
            const Failure refused =
                m_picture.refusal(m_outcome.received, std::string_view(data + done, part));
            if (refused != Failure::None) {
                refuse(refused);
                break;
            }
        }
        takePart(sink, std::string_view(data + done, part));
        done += part;
        if (m_getter.stopFlag) {
            m_stoppedByFlag = true;
            refuse(Failure::Stopped);
        }
    }
    if (sink == Phase::Picture) {
        const Failure failure = m_picture.deliver(m_phase == Phase::Refusing);
        if (failure != Failure::None) {
            refuse(failure);
        }
    }
    return m_phase == Phase::Refusing ? 0 : size;
}

void HttpRequest::takePart(Phase sink, std::string_view part) {
    if (part.empty()) {
        return;
    }
    if (sink == Phase::Memory) {
        m_page.take(part);
    } else {
        m_picture.hold(part);
    }
    m_outcome.received += part.size();
    if (m_notices.progress) {
        m_notices.progress(m_outcome.received);
    }
}

bool HttpRequest::takeHeader(std::string_view line) {
    const AnswerHeaders::Line kind = m_headers.take(line);
    if (m_headers.captchaSeen()) {
        m_getter.captcha = true;
    }
    if (kind == AnswerHeaders::Line::End) {
        // The end of one answer's headers: it is the final answer unless libcurl follows it.
        long code = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
        const bool redirect = code >= 300 && code < 400 && m_headers.locationSeen();
        if (code >= 200 && !redirect) {
            answerArrived();
        } else if (redirect && m_post != nullptr) {
            m_redirected = true; // libcurl does not follow it: the transfer ends with it
        }
        return m_phase != Phase::Refusing;
    }
    return true;
}

void HttpRequest::answerArrived() {
    if (m_arrived || m_getter.aborted) {
        return;
    }
    m_arrived = true;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_outcome.status);
    const char* type = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        m_outcome.contentType = type;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
        m_outcome.announced = static_cast<std::uint64_t>(length);
    }
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK &&
        retryAfter > 0) {
        m_outcome.retryAfterSeconds = static_cast<long>(retryAfter);
    }
    // The file name is taken only now, so that no answer leaves no file behind.
    m_fileName = m_getter.fileNameSource ? m_getter.fileNameSource() : std::string();
    if (m_fileName.empty()) {
        m_phase = Phase::Memory;
    } else if (m_outcome.status < 200 || m_outcome.status > 299) {
        refuse(Failure::HttpStatus); // an error page is never kept as a picture
    } else if (m_outcome.announced && *m_outcome.announced > m_getter.limits.maxFileBytes) {
        refuse(Failure::TooLargePicture); // before any byte of it is taken
    } else {
        m_picture.open(m_fileName);
        m_phase = Phase::Picture;
    }
}

// The outcome is decided: the transfer ends, and the body takes nothing more.
void HttpRequest::refuse(Failure failure) {
    if (!m_decided) {
        m_decided = true;
        m_outcome.failure = failure;
    }
    m_phase = Phase::Refusing;
}

// Decides the outcome from how the transfer ended, and what stays on disk.
void HttpRequest::settle(CURLcode result) {
    // An abort stops a transfer still running; one that already ended whole is done.
    const bool endedBeforeAbort = m_finished && result == CURLE_OK && m_arrived;
    if (m_getter.aborted && !endedBeforeAbort) {
        refuse(Failure::Stopped);
    }
    if (!m_decided) {
        if (!m_arrived) {
            m_outcome.failure = failureBeforeAnswer(result);
            long osError = 0;
            if (m_easy != nullptr &&
                curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError) == CURLE_OK) {
                m_outcome.systemError = static_cast<int>(osError);
            }
            if (result != CURLE_OK && result != CURLE_ABORTED_BY_CALLBACK) {
                m_outcome.detail = curl_easy_strerror(result);
            }
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            m_outcome.failure = Failure::TimedOut;
        } else if (result != CURLE_OK ||
                   (m_outcome.announced && m_outcome.received < *m_outcome.announced)) {
            m_outcome.failure = Failure::CutOff;
        } else if (m_phase == Phase::Picture) {
            // A transfer that ended well: a picture counts only when its format's end has
            // arrived.
            m_outcome.failure = m_picture.finish(endMarked());
        } else {
            m_outcome.failure = Failure::None; // memory mode takes any body
        }
        m_decided = true;
    }
    m_picture.close(m_outcome.failure == Failure::None || m_outcome.failure == Failure::Stopped);
}

// Whether the transport marked the end of the body, so that the connection's close did not
// merely end it: its Content-Length was met, its last chunk came, or its HTTP/2 stream ended.
bool HttpRequest::endMarked() const {
    long version = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version);
    return m_outcome.announced.has_value() || m_headers.chunked() ||
           version >= CURL_HTTP_VERSION_2_0;
}

} // namespace lovidar
