// Reads the header lines of the answers to one request, each redirect's and the final one's.
#include "net/answer_headers.h"

#include <algorithm>
#include <cctype>

namespace lovidar {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has. std::tolower is undefined for negative values, hence the casts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

// A status line clears the Location and chunked marks, so after a redirect they describe the
// newest answer alone. The captcha mark is not cleared, so one seen on a redirect lasts through
// the final answer.
AnswerHeaders::Line AnswerHeaders::take(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        m_locationInBlock = false;
        m_chunked = false;
        return Line::Status;
    }
    if (trimmed(line).empty()) {
        return Line::End;
    }
    // The first colon ends the name, so the colons of an address in the value survive.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return Line::Field;
    }
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    // A Location without a value does not count as a redirect target.
    if (equalsNoCase(name, "location") && !value.empty()) {
        m_locationInBlock = true;
    } else if (equalsNoCase(name, "x-yandex-captcha") && equalsNoCase(value, "captcha")) {
        m_captcha = true;
    } else if (equalsNoCase(name, "transfer-encoding")) {
        // "chunked" is always the last coding named; libcurl reads the chunks.
        const std::string_view last = trimmed(value.substr(value.rfind(',') + 1));
        // "gzip, chunked" gives "chunked". Without a comma, npos + 1 wraps to 0 and the whole
        // value is compared.
        m_chunked = equalsNoCase(last, "chunked");
    }
    return Line::Field;
}

} // namespace lovidar
