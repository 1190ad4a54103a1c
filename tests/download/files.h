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

// Bytes a download keeps as a picture: a GIF signature, then `tag` to tell them apart.
inline std::string pictureBytes(const std::string& tag) {
    return "GIF89a" + tag;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace lovidar::test
