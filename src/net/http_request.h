// One request of an HTTP getter: the transfer on libcurl's easy and multi handles, the answer's
// headers, the body handed to its sink, and the outcome decided at the end.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/answer_headers.h"
#include "net/getter_state.h"
#include "net/http_getter.h"
#include "net/http_outcome.h"
#include "net/page_sink.h"
#include "net/picture_sink.h"
#include "net/transfer_limits.h"

namespace lovidar {

// Lives on the stack of HttpGetter::download(), so that a notice may start the next request
// of the same getter once this one has released its handles.
class HttpRequest {
public:
    // The GET that follows a POST's redirect: its address and what is left of the limits.
    struct FollowUp {
        std::string address;
        TransferLimits limits;
    };

    HttpRequest(GetterState& getter, const HttpGetter::Notices& notices,
                const FollowUp* followUp = nullptr);
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    void run();

private:
    using Failure = HttpOutcome::Failure;

    // Where the body goes. The phase changes in this order only, and a request may end in
    // any of them.
    enum class Phase {
        AwaitingAnswer, // no final answer yet (redirects and 1xx answers pass by)
        Memory,         // memory mode: the body goes to m_page
        Picture,        // file mode: the body goes to m_picture
        Refusing,       // the outcome is decided; no byte more is taken
    };

    // libcurl calls these from C: nothing may be thrown through them.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) try {
        static_cast<HttpRequest*>(self)->m_brought += size * count;
        return static_cast<HttpRequest*>(self)->takeBody(data, size * count);
    } catch (...) {
        static_cast<HttpRequest*>(self)->refuse(Failure::NoAnswer);
        return 0;
    }
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) try {
        static_cast<HttpRequest*>(self)->m_brought += size * count;
        return static_cast<HttpRequest*>(self)->takeHeader(std::string_view(data, size * count))
                   ? size * count
                   : 0;
    } catch (...) {
        static_cast<HttpRequest*>(self)->refuse(Failure::NoAnswer);
        return 0;
    }

    void transfer(CURL* easy, CURLM* multi);
    std::size_t takeBody(const char* data, std::size_t size);
    bool takeHeader(std::string_view line);
    void answerArrived();
    void takePart(Phase sink, std::string_view part);
    void refuse(Failure failure);
    void settle(CURLcode result);
    bool endMarked() const;

    void sendingProgressed(CURL* easy);

    GetterState& m_getter;
    const HttpGetter::Notices& m_notices;
    HttpOutcome& m_outcome;
    const FollowUp* m_followUp;
    const PostBody* m_post; // none: a GET
    const TransferLimits m_limits;
    CURL* m_easy = nullptr;
    CURLcode m_result = CURLE_FAILED_INIT;
    bool m_finished = false;

    Phase m_phase = Phase::AwaitingAnswer;
    bool m_arrived = false; // an answer (final headers or body bytes) arrived
    bool m_decided = false; // m_outcome.failure is final
    bool m_stoppedByFlag = false;
    bool m_redirected = false; // a POST's answer was a redirect, which the getter follows
    AnswerHeaders m_headers;
    std::string m_fileName;
    PageSink m_page;
    PictureSink m_picture;
    std::uint64_t m_brought = 0; // header and body bytes received, for the speed floor
    std::uint64_t m_sent = 0;    // body bytes of a POST sent, for the speed floor too
};

} // namespace lovidar
