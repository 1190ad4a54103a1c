// HTML character references in attribute values.
#include "extract/html_entities.h"

#include "extract/byte_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace lovidar {

namespace {

constexpr auto npos = std::string_view::npos;
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// Writes the code point as UTF-8 at out; the position after it.
char* writeUtf8(char* out, char32_t cp) {
    if (cp == 0 || cp > kLastCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacementCharacter;
    }
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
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
        {"quot;", '"'},
        {"amp;", '&'},
        {"apos;", '\''},
        {"lt;", '<'},
        {"gt;", '>'},
    }};
    // Longer references are not decoded, so the search for ";" stays short.
    constexpr std::size_t kLongestReference = 16;

    // Every reference is at least as long as the UTF-8 it stands for, so the text's length
    // is room enough.
    std::string out(text.size(), '\0');
    char* o = out.data();
    std::size_t i = 0;
    for (;;) {
        if constexpr (byte_words::kUsable) {
            // Eight bytes copied at once up to the next "&": there is room, as o <= i.
            using namespace byte_words;
            for (; text.size() - i >= 8; i += 8, o += 8) {
                std::memcpy(o, text.data() + i, 8);
                if (const std::uint64_t marks = equal(load(text.data() + i), '&') & kHighs) {
                    const int plain = firstMarked(marks);
                    o += plain;
                    i += static_cast<std::size_t>(plain);
                    break;
                }
            }
        }
        while (i < text.size() && text[i] != '&') {
            *o++ = text[i++];
        }
        if (i == text.size()) {
            break;
        }
        const std::string_view rest = text.substr(++i);
        if (!rest.empty() && rest.front() == '#') {
            const std::size_t semicolon = text.substr(0, i + kLongestReference).find(';', i);
            if (semicolon != npos) {
                if (const std::optional<char32_t> cp =
                        numericReference(text.substr(i + 1, semicolon - i - 1))) {
                    o = writeUtf8(o, *cp);
                    i = semicolon + 1;
                    continue;
                }
            }
        } else {
            const auto named = std::find_if(kNamed.begin(), kNamed.end(), [&](const auto& entry) {
                return rest.starts_with(entry.first);
            });
            if (named != kNamed.end()) {
                *o++ = named->second;
                i += named->first.size();
                continue;
            }
        }
        *o++ = '&';
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace lovidar
