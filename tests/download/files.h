// Whole files as bytes, for checking what the engine leaves in a folder.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace lovidar::test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes a download keeps as a picture: a whole GIF (a screen of one pixel, `tag` in a
// comment to tell them apart, the trailer).
inline std::string pictureBytes(const std::string& tag) {
    std::string bytes("GIF89a\1\0\1\0\0\0\0\x21\xFE", 15);
    for (std::size_t at = 0; at < tag.size(); at += 255) {
        const std::string part = tag.substr(at, 255);
        bytes += static_cast<char>(part.size());
        bytes += part;
    }
    bytes += '\0';
    return bytes + "\x3B";
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace lovidar::test
