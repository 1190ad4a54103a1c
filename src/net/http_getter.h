// One HTTP or HTTPS GET of a whole resource, into memory or into a file, with progress,
// body and end notices raised on the calling thread in a fixed order. Memory mode delivers
// whatever body arrives (a results page) up to kPageLimit; file mode keeps only a whole
// picture. A transfer too slow, overdue or (file mode) too large fails at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_outcome.h"
#include "net/transfer_limits.h"

namespace lovidar {

class HttpGetter {
public:
    struct Notices {
        std::function<void(std::uint64_t total)> progress; // after every part, running total
        std::function<void(std::string_view body)> body; // memory mode: the body; file mode: empty
        std::function<void()> end;                       // exactly once, always last
    };

    HttpGetter();
    ~HttpGetter();
    HttpGetter(const HttpGetter&) = delete;
    HttpGetter& operator=(const HttpGetter&) = delete;

    void setAddressSource(std::function<std::string()> source);
    void setFileNameSource(std::function<std::string()> source); // empty name: memory mode
    void setNotices(Notices notices);
    // Extra trusted CA bundle (PEM file) beside the system store; for tests.
    void setCaFile(std::string path);
    // A cookies file (the Netscape format that browsers' export add-ons write) whose cookies
    // go with this getter's requests, to the hosts they belong to. libcurl reads it afresh
    // for each request and never writes it; empty: no cookies.
    void setCookieFile(std::string path);
    // File mode: a picture whose header shows it narrower or lower than this is refused as
    // soon as that header has arrived, and the rest of it is not fetched; none: any size.
    void setMinimumSize(std::optional<PictureSize> size);

    // The speed floor, the deadline and the size cap of a picture, for the requests from now
    // on; a getter starts with a picture's.
    void setLimits(const TransferLimits& limits);
    const TransferLimits& limits() const;

    // How the latest request ended; valid from its body notice on (from its end notice on
    // when there was no answer).
    const HttpOutcome& outcome() const;

    // Whether an answer of the latest request (the final one or a redirect on the way)
    // carried the header "x-yandex-captcha: captcha"; valid from its body notice on.
    bool captchaHeaderSeen() const;
    // The address of the final answer of the latest request, after redirects, as it went on
    // the wire; valid from its body notice on, empty when there was no response.
    std::string finalAddress() const;

    // Performs one request to its end on the calling thread.
    void download();

    // The stop flag: the read loop ends after the part in progress.
    void stop();
    // Ends a running transfer at once, also while it waits for data; callable from any
    // thread. Sticky: once aborted, this getter fetches nothing more (a slot takes a new
    // getter for each download).
    void abort();

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace lovidar
