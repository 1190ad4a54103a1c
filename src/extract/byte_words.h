// Looking at eight bytes of a text at once, to find the next byte that needs a closer look
// faster than byte by byte; in ASCII text such bytes are rare.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace lovidar::byte_words {

// Where the first byte of a word is its lowest; elsewhere callers go byte by byte.
constexpr bool kUsable = std::endian::native == std::endian::little;

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

inline std::uint64_t load(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The tests mark the high bit of each byte that passes them (before masking with kHighs). A
// borrow can mark a byte above a true match as well, never below one, so the lowest mark of
// any combination of tests is a true match.
inline std::uint64_t below(std::uint64_t word, unsigned char limit) {
    return (word - kOnes * limit) & ~word;
}

inline std::uint64_t equal(std::uint64_t word, char c) {
    return below(word ^ (kOnes * static_cast<unsigned char>(c)), 1);
}

// The index of the first marked byte; marks must not be 0.
inline int firstMarked(std::uint64_t marks) {
    return std::countr_zero(marks & kHighs) / 8;
}

} // namespace lovidar::byte_words
