// Well-formed UTF-8 sequences, as Unicode's table 3-7 defines them.
#pragma once

#include <cstddef>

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

} // namespace lovidar
