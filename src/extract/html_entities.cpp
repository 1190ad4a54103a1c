// HTML character references in attribute values.
#include "extract/html_entities.h"

#include "extract/byte_words.h"
#include "text/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lovidar {

namespace {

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

// The character of the named reference at p (after the "&"), when it is one of those JSON
// needs, and the length of its name with the ";".
struct NamedReference {
    char character = 0;
    std::size_t length = 0;
};

NamedReference namedReference(const char* p, const char* end) {
    const auto is = [&](std::string_view name, char character) {
        return static_cast<std::size_t>(end - p) >= name.size() &&
                       std::memcmp(p, name.data(), name.size()) == 0
                   ? NamedReference{character, name.size()}
                   : NamedReference{};
    };
    switch (p == end ? 0 : *p) {
    case 'q':
        return is("quot;", '"');
    case 'a':
        return end - p > 1 && p[1] == 'm' ? is("amp;", '&') : is("apos;", '\'');
    case 'l':
        return is("lt;", '<');
    case 'g':
        return is("gt;", '>');
    default:
        return {};
    }
}

// Decodes the reference at p (just after an "&") to out: the position after it, or nullptr
// when the "&" stands for itself.
const char* decodeReference(const char* p, const char* end, char*& out) {
    // Longer references are not decoded, so the search for ";" stays short.
    constexpr std::ptrdiff_t kLongestReference = 16;
    if (p != end && *p == '#') {
        const char* const window = end - p > kLongestReference ? p + kLongestReference : end;
        const char* const semicolon = std::find(p, window, ';');
        if (semicolon != window) {
            if (const std::optional<char32_t> cp = numericReference(
                    std::string_view(p + 1, static_cast<std::size_t>(semicolon - p - 1)))) {
                // A reference to NUL stands for U+FFFD, as a browser reads it.
                out = writeUtf8(out, *cp == 0 ? kReplacementCharacter : *cp);
                return semicolon + 1;
            }
        }
    } else if (const NamedReference named = namedReference(p, end); named.length != 0) {
        *out++ = named.character;
        return p + named.length;
    }
    return nullptr;
}

} // namespace

std::string decodeHtmlEntities(std::string_view text) {
    // Every reference is at least as long as the UTF-8 it stands for, so the text's length
    // is room enough.
    std::string out(text.size(), '\0');
    char* o = out.data();
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
#ifdef __SSE2__
        // Sixteen bytes copied at once up to the next "&": there is room, as o <= p. Runs
        // between the quotes of JSON are mostly shorter, so the first block mostly tells.
        for (const __m128i amp = _mm_set1_epi8('&'); end - p >= 16; p += 16, o += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), block);
            if (const auto marks =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, amp)))) {
                const int plain = std::countr_zero(marks);
                o += plain;
                p += plain;
                break;
            }
        }
#else
        if constexpr (byte_words::kUsable) {
            // Eight bytes copied at once up to the next "&": there is room, as o <= p.
            using namespace byte_words;
            for (; end - p >= 8; p += 8, o += 8) {
                const std::uint64_t word = load(p);
                std::memcpy(o, &word, 8);
                if (const std::uint64_t marks = equal(word, '&') & kHighs) {
                    const int plain = firstMarked(marks);
                    o += plain;
                    p += plain;
                    break;
                }
            }
        }
#endif
        while (p != end && *p != '&') {
            *o++ = *p++;
        }
        if (p == end) {
            break;
        }
        ++p;
        // The quotes of the JSON a page state carries make up nearly all its references.
        if (end - p >= 5 && std::memcmp(p, "quot;", 5) == 0) {
            *o++ = '"';
            p += 5;
        } else if (const char* const after = decodeReference(p, end, o)) {
            p = after;
        } else {
            *o++ = '&';
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

HtmlReference htmlReferenceAt(const char* amp, const char* end) {
    HtmlReference reference;
    char* out = reference.bytes;
    reference.end = decodeReference(amp + 1, end, out);
    reference.size = reference.end ? static_cast<std::size_t>(out - reference.bytes) : 0;
    return reference;
}

std::size_t htmlEntitiesSourceOffset(std::string_view text, std::size_t decodedOffset) {
    char scratch[4];
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t decoded = 0;
    while (p != end) {
        const char* next = p + 1;
        std::size_t length = 1;
        if (*p == '&') {
            char* o = scratch;
            if (const char* const after = decodeReference(next, end, o)) {
                next = after;
                length = static_cast<std::size_t>(o - scratch);
            }
        }
        if (decoded + length > decodedOffset) {
            break;
        }
        decoded += length;
        p = next;
    }
    return static_cast<std::size_t>(p - text.data());
}

} // namespace lovidar
