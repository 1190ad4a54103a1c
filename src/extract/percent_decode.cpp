// URL-decoding of image addresses, in a length pass and a writing pass.
#include "extract/percent_decode.h"

#include <algorithm>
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

// Characters outside escapes count one each, a "%" one, and the (up to) two characters after
// it nothing.
std::size_t decodedLength(std::string_view text) {
    std::size_t length = text.size();
    std::size_t i = 0;
    while (i < text.size()) {
        const void* percent = std::memchr(text.data() + i, '%', text.size() - i);
        if (percent == nullptr) {
            break;
        }
        i = static_cast<std::size_t>(static_cast<const char*>(percent) - text.data());
        length -= std::min<std::size_t>(2, text.size() - i - 1);
        i += 3;
    }
    return length;
}

// Text without "%": copied, with every "+" written as a space.
char* writePlain(std::string_view span, char* out) {
    std::memcpy(out, span.data(), span.size());
    char* const end = out + span.size();
    for (char* plus = out;
         (plus = static_cast<char*>(std::memchr(plus, '+', static_cast<std::size_t>(end - plus))));
         ++plus) {
        *plus = ' ';
    }
    return end;
}

} // namespace

std::string percentDecode(std::string_view text) {
    std::string out(decodedLength(text), '\0');
    char* w = out.data();
    std::size_t i = 0;
    while (i < text.size()) {
        const void* percent = std::memchr(text.data() + i, '%', text.size() - i);
        const std::size_t escape =
            percent ? static_cast<std::size_t>(static_cast<const char*>(percent) - text.data())
                    : text.size();
        w = writePlain(text.substr(i, escape - i), w);
        i = escape;
        if (i == text.size()) {
            break;
        }
        if (text.size() - i < 3) {
            // Cut short: the "%" stays, the character after it (if any) is dropped.
            *w++ = '%';
            break;
        }
        const unsigned value = 16u * digitValue(static_cast<unsigned char>(text[i + 1])) +
                               digitValue(static_cast<unsigned char>(text[i + 2]));
        *w++ = static_cast<char>(static_cast<std::uint8_t>(value % 256u));
        i += 3;
    }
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
