// Passing the plain bytes of a JSON string, sixteen or eight at a time, up to the next byte
// that needs a closer look; in the strings of a page state such bytes are rare.
#pragma once

#include "extract/byte_words.h"

#include <bit>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lovidar {

// The first byte at or after p that needs a look in a string: a quote, a backslash or a
// control byte, with `utf8` a byte of a multi-byte character too, and with `ampersand` an "&",
// which may begin a character reference.
template <bool utf8, bool ampersand = false>
const char* passPlainBytes(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A byte is a control byte when the unsigned minimum with 0x1F leaves it as it is.
        const __m128i looked = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
            _mm_cmpeq_epi8(_mm_min_epu8(block, lastControl), block));
        auto marks = static_cast<unsigned>(_mm_movemask_epi8(looked));
        if constexpr (ampersand) {
            marks |=
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('&'))));
        }
        if constexpr (utf8) {
            marks |= static_cast<unsigned>(_mm_movemask_epi8(block));
        }
        if (marks != 0) {
            return p + std::countr_zero(marks);
        }
    }
#else
    if constexpr (byte_words::kUsable) {
        using namespace byte_words;
        for (; end - p >= 8; p += 8) {
            const std::uint64_t w = load(p);
            const std::uint64_t marks = (below(w, 0x20) | equal(w, '"') | equal(w, '\\') |
                                         (utf8 ? w : 0) | (ampersand ? equal(w, '&') : 0)) &
                                        kHighs;
            if (marks != 0) {
                return p + firstMarked(marks);
            }
        }
    }
#endif
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '\\' || (utf8 && c >= 0x80) || (ampersand && c == '&')) {
            break;
        }
        ++p;
    }
    return p;
}

} // namespace lovidar
