// Sends a picture to the search service as the service's own pages do, and finds the results
// page of the search by it: the form upload first, the raw upload when the form's answer names
// no search. Runs on the calling thread, any thread; abort() from another ends it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/http_getter.h"
#include "net/http_outcome.h"
#include "net/retry_pause.h"
#include "net/retry_rule.h"
#include "net/transfer_limits.h"
#include "picture/picture_for_upload.h"

namespace lovidar {

class PictureUpload {
public:
    struct Outcome {
        enum class Failure {
            None,     // `resultsAddress` is the landing page of the search by the picture
            Picture,  // the file gave no picture to send (`picture.problem`); nothing was sent
            Stopped,  // abort()
            NoAnswer, // a call failed on the way (`http` says why)
            TooLarge, // the service refused the body as too large (HTTP 413)
            Captcha,  // the service asked "are you a robot"
            Refused,  // the answers named no search (`http.status`, `answerStart`)
        };
        Failure failure = Failure::NoAnswer;
        std::string resultsAddress;
        // The service's own copy of the picture, which is no result; empty when not named.
        std::string pictureAddress;
        PictureForUpload picture; // what was sent (its bytes dropped), or why nothing was
        HttpOutcome http;         // of the last call
        std::string answerStart;  // of the last answer: at most kAnswerStart bytes as they came
    };
    static constexpr std::size_t kAnswerStart = 200;

    // `serviceBase`: scheme and host (and port) of the service, as serviceBase() gives it.
    explicit PictureUpload(std::string serviceBase);
    PictureUpload(const PictureUpload&) = delete;
    PictureUpload& operator=(const PictureUpload&) = delete;

    void setCookieFile(std::string path) { m_getter.setCookieFile(std::move(path)); }
    void setCaFile(std::string path) { m_getter.setCaFile(std::move(path)); }
    // A results page's limits unless set.
    void setLimits(const TransferLimits& limits) { m_getter.setLimits(limits); }
    // A call that fails in passing (no connection, HTTP 429 or 503) is made again by this rule.
    void setRetryRule(std::optional<RetryRule> rule) { m_retryRule = rule; }
    using RetryNotice = std::function<void(const HttpOutcome& failed, std::chrono::milliseconds)>;
    void setRetryNotice(RetryNotice notice) { m_retryNotice = std::move(notice); }
    // While a body goes out: bytes sent of the body's size.
    void setSendProgress(std::function<void(std::uint64_t sent, std::uint64_t total)> progress) {
        m_getter.setSendProgress(std::move(progress));
    }

    // Makes the picture file ready (preparePictureForUpload) and sends it.
    Outcome sendFile(const std::string& path);
    // Sends a picture made ready; its JPEG bytes go.
    Outcome send(PictureForUpload picture);

    // From any thread: the call in progress, or its pause before another attempt, ends at once,
    // and so does every later one.
    void abort();

private:
    enum class Route { Form, Raw };
    // One call of a route, made again by the retry rule; the answer's body into m_answer.
    void call(Route route, const std::string& jpeg);
    // The outcome of the call just made; none when the next route is to be tried.
    std::optional<Outcome> judge(Route route);

    std::string m_base;
    HttpGetter m_getter;
    std::string m_answer;
    std::optional<RetryRule> m_retryRule;
    RetryNotice m_retryNotice;
    RetryPause m_pause;
    std::atomic<bool> m_aborted{false};
};

} // namespace lovidar
