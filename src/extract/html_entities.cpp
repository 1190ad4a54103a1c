// HTML character references in attribute values.
#include "extract/html_entities.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace lovidar {

namespace {

constexpr auto npos = std::string_view::npos;
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp == 0 || cp > kLastCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacementCharacter;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int digitIn(char c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// The code point of the numeric reference body after "&#" (up to, not including, ";").
std::optional<char32_t> numericReference(std::string_view body) {
    int base = 10;
    if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : body) {
        const int digit = digitIn(c, base);
        if (digit < 0) {
            return std::nullopt;
        }
        // Saturates: every value beyond the last code point gives U+FFFD alike.
        value = value > kLastCodePoint ? value : value * base + static_cast<unsigned>(digit);
    }
    return static_cast<char32_t>(value);
}

} // namespace

std::string decodeHtmlEntities(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{{
        {"quot", '"'},
        {"amp", '&'},
        {"apos", '\''},
        {"lt", '<'},
        {"gt", '>'},
    }};
    // Longer references are not decoded, so the search for ";" stays short.
    constexpr std::size_t kLongestReference = 16;

    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp + 1;
        const std::size_t semicolon = text.substr(0, i + kLongestReference).find(';', i);
        if (semicolon == npos) {
            out += '&';
            continue;
        }
        const std::string_view name = text.substr(i, semicolon - i);
        std::optional<char32_t> decoded;
        if (!name.empty() && name.front() == '#') {
            decoded = numericReference(name.substr(1));
        } else {
            for (const auto& [entity, ch] : kNamed) {
                if (name == entity) {
                    decoded = static_cast<unsigned char>(ch);
                }
            }
        }
        if (!decoded) {
            out += '&';
            continue;
        }
        appendUtf8(out, *decoded);
        i = semicolon + 1;
    }
    return out;
}

} // namespace lovidar
