// URL-decoding of image addresses in one pass, plain runs copied eight bytes at a time.
#include "extract/percent_decode.h"

#include "extract/byte_words.h"

#include <cstdint>
#include <cstring>

namespace lovidar {

namespace {

// The ordinary value for 0-9, A-F and a-f; every other byte maps to some value too, and the
// escape keeps the low eight bits of 16 * first + second.
unsigned digitValue(unsigned char c) {
    if (c < 48) {
        return c - 48u + 256u;
    }
    if (c <= 64) {
        return c - 48u;
    }
    if (c <= 96) {
        return c - 55u;
    }
    return c - 87u;
}

} // namespace

std::string percentDecode(std::string_view text) {
    // The decoded text is never longer than the text.
    std::string out(text.size(), '\0');
    char* w = out.data();
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        if constexpr (byte_words::kUsable) {
            // Eight bytes copied at once up to the next "%" or "+": there is room, as w
            // never runs ahead of p.
            using namespace byte_words;
            for (; end - p >= 8; p += 8, w += 8) {
                const std::uint64_t word = load(p);
                std::memcpy(w, &word, sizeof word);
                if (const std::uint64_t marks = (equal(word, '%') | equal(word, '+')) & kHighs) {
                    const int plain = firstMarked(marks);
                    p += plain;
                    w += plain;
                    break;
                }
            }
            if (p == end) {
                break;
            }
        }
        if (*p != '%') {
            *w++ = *p == '+' ? ' ' : *p;
            ++p;
        } else if (end - p < 3) {
            // Cut short: the "%" stays, the character after it (if any) is dropped.
            *w++ = '%';
            break;
        } else {
            const unsigned value = 16u * digitValue(static_cast<unsigned char>(p[1])) +
                                   digitValue(static_cast<unsigned char>(p[2]));
            *w++ = static_cast<char>(static_cast<std::uint8_t>(value % 256u));
            p += 3;
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::string queryParameter(std::string_view address, std::string_view name) {
    address = address.substr(0, address.find('#'));
    const std::size_t question = address.find('?');
    if (question == std::string_view::npos) {
        return {};
    }
    std::string_view query = address.substr(question + 1);
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view parameter = query.substr(0, end);
        if (parameter.starts_with(name) && parameter.size() > name.size() &&
            parameter[name.size()] == '=') {
            return percentDecode(parameter.substr(name.size() + 1));
        }
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return {};
}

} // namespace lovidar
