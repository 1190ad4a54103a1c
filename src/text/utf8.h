// UTF-8 sequences: telling the well-formed ones, as Unicode's table 3-7 defines them, and
// writing code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lovidar {

// The length of the well-formed sequence at `at`, or 0 when none starts there. With 0,
// `subpart` (when given) is the length of the maximal ill-formed subpart (at least 1), the
// part that one replacement character stands for.
inline std::size_t utf8SequenceLength(const unsigned char* at, const unsigned char* end,
                                      std::size_t* subpart = nullptr) {
    const unsigned char lead = at[0];
    std::size_t length = 0;
    unsigned char low = 0x80; // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        if (subpart)
            *subpart = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i < length && at + i < end; ++i) {
        const unsigned char byte = at[i];
        const bool inRange =
            i == 1 ? (byte >= low && byte <= high) : (byte >= 0x80 && byte <= 0xBF);
        if (!inRange) {
            break;
        }
    }
    if (i == length) {
        return length;
    }
    if (subpart)
        *subpart = i;
    return 0;
}

// The bytes one character takes at `at` (before `end`): a well-formed sequence, or the
// maximal ill-formed subpart that one replacement character stands for. Never 0.
inline std::size_t utf8CharacterLength(const unsigned char* at, const unsigned char* end) {
    std::size_t subpart = 0;
    const std::size_t length = utf8SequenceLength(at, end, &subpart);
    return length != 0 ? length : subpart;
}

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr char32_t kLastCodePoint = 0x10FFFF;

// Writes the code point as UTF-8 at `out`, which has room for four bytes; the position after
// it. A surrogate or a number beyond U+10FFFF is no character: it gives U+FFFD, so the bytes
// written are always well-formed.
inline char* writeUtf8(char* out, char32_t cp) {
    if (cp > kLastCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) {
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

// Appends the code point as UTF-8, as writeUtf8 writes it.
inline void appendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(writeUtf8(bytes, cp) - bytes));
}

// The text with each maximal ill-formed subpart replaced by U+FFFD, as a browser decodes a
// page; well-formed bytes pass unchanged, ASCII eight bytes at a time.
inline std::string wellFormedUtf8(std::string_view text) {
    const auto isAscii8 = [](const unsigned char* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return (word & 0x8080808080808080ULL) == 0;
    };
    std::string out;
    out.reserve(text.size());
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* run = begin; // start of the well-formed bytes not yet copied
    const auto* at = begin;
    while (at < end) {
        if (end - at >= 8 && isAscii8(at)) {
            at += 8;
            continue;
        }
        if (*at < 0x80) {
            ++at;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = utf8SequenceLength(at, end, &subpart);
        if (length != 0) {
            at += length;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at - run));
        appendUtf8(out, kReplacementCharacter);
        at += subpart;
        run = at;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
    return out;
}

} // namespace lovidar
