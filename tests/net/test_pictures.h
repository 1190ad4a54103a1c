// Real small pictures of every format the downloads keep, from tests/net/pictures, and
// pictures of any size made up for the getter's tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace lovidar::test {

inline std::string testPicture(const std::string& name) {
    std::ifstream in(std::string(LOVIDAR_TEST_PICTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A whole JPEG of `size` bytes (at least 8): its start, a scan of letters, its end.
inline std::string jpegOfSize(std::size_t size) {
    std::string bytes = "\xFF\xD8\xFF\xDA";
    bytes += std::string("\0\x02", 2);
    for (std::size_t i = 0; bytes.size() + 2 < size; ++i) {
        bytes += static_cast<char>('a' + i % 26);
    }
    return bytes + "\xFF\xD9";
}

} // namespace lovidar::test
