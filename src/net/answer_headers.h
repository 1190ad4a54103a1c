// Reads the header lines of the answers to one request, each redirect's and the final one's,
// for what the getter acts on: a Location, the captcha mark and a chunked body.
#pragma once

#include <string_view>

namespace lovidar {

class AnswerHeaders {
public:
    enum class Line {
        Status, // "HTTP/...": an answer's headers begin
        End,    // the blank line that ends an answer's headers
        Field,  // any other line
    };

    // One header line as libcurl hands it over, with its line end.
    Line take(std::string_view line);

    // Whether the answer whose headers are being read (or just ended) named a Location.
    bool locationSeen() const { return m_locationInBlock; }
    // Whether its body comes in chunks, its end marked.
    bool chunked() const { return m_chunked; }
    // Whether any answer so far carried "x-yandex-captcha: captcha".
    bool captchaSeen() const { return m_captcha; }

private:
    bool m_locationInBlock = false;
    bool m_chunked = false;
    bool m_captcha = false;
};

} // namespace lovidar
