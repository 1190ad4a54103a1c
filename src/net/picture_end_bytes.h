// Reading the numbers of a picture's structure out of its bytes, for the end checks of its
// formats.
#pragma once

#include <cstdint>
#include <string_view>

namespace lovidar {

inline unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

inline std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | byteAt(bytes, at + i);
    }
    return value;
}

inline std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(byteAt(bytes, at)) |
           static_cast<std::uint32_t>(byteAt(bytes, at + 1)) << 8 |
           static_cast<std::uint32_t>(byteAt(bytes, at + 2)) << 16 |
           static_cast<std::uint32_t>(byteAt(bytes, at + 3)) << 24;
}

} // namespace lovidar
