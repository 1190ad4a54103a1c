// One HTTP or HTTPS request of a whole resource (a GET, or a POST with a body), into memory
// or into a file, with progress, body and end notices raised on the calling thread in a fixed
// order. Memory mode delivers whatever body arrives (a results page) up to kPageLimit; file
// mode keeps only a whole picture. A transfer too slow, overdue or (file mode) too large fails
// at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_outcome.h"
#include "net/transfer_limits.h"

namespace lovidar {

// The body of a POST: the bytes as they are with their Content-Type, or one file field of a
// multipart/form-data form.
struct PostBody {
    enum class Form { Raw, Multipart };
    Form form = Form::Raw;
    std::string bytes;       // the body, or the file field's content
    std::string contentType; // of the body, or of the file field
    std::string fieldName;   // Multipart: the field's name
    std::string fileName;    // Multipart: the file name the field gives
};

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
    // The requests from now on POST this body (none: they GET). A redirect answered to a POST
    // is followed as a GET, whatever its status, and so is every redirect after it.
    void setPost(std::optional<PostBody> body);
    // Header lines ("Name: value") sent with every request from now on besides the usual ones.
    void setHeaders(std::vector<std::string> lines);
    // Told on the calling thread while a POST's body goes out: the bytes sent so far and the
    // body's size as sent (a multipart body with its form's lines).
    void setSendProgress(std::function<void(std::uint64_t sent, std::uint64_t total)> progress);

    // The speed floor (bytes sent count as bytes received do), the deadline and the size cap
    // of a picture, for the requests from now on; a getter starts with a picture's. A POST and
    // the GET of its redirect keep one deadline.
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
