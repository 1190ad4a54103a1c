// Whole files as bytes, for checking what the engine leaves in a folder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace lovidar::test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The CRC of a PNG chunk (ISO 3309), over its type and data.
inline std::uint32_t pngCrc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(pngCrc(type + data));
}

// Bytes a download keeps as a picture, `tag` in a comment to tell them apart, in the format
// the tag's extension names, as a server serves a file: a PNG or a GIF of one pixel for ".png"
// and ".gif", a JPEG of 16 by 16 pixels otherwise.
inline std::string pictureBytes(const std::string& tag) {
    using namespace std::string_literals;
    if (tag.ends_with(".gif")) {
        std::string bytes("GIF89a\1\0\1\0\0\0\0\x21\xFE", 15);
        for (std::size_t at = 0; at < tag.size(); at += 255) {
            const std::string part = tag.substr(at, 255);
            bytes += static_cast<char>(part.size());
            bytes += part;
        }
        bytes += '\0';
        return bytes + "\x3B";
    }
    if (tag.ends_with(".png")) {
        return "\x89PNG\r\n\x1A\n"s + pngChunk("IHDR", "\0\0\0\1\0\0\0\1\x08\0\0\0\0"s) +
               pngChunk("tEXt", "Comment\0"s + tag) +
               pngChunk("IDAT", "\x78\x9C\x63\x60\0\0\0\x02\0\x01"s) + pngChunk("IEND", "");
    }
    // A real picture after its start of image, so that decoders read it too.
    static const std::string kAfterComments(
        "\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43"
        "\x00\x06\x04\x05\x06\x05\x04\x06\x06\x05"
        "\x06\x07\x07\x06\x08\x0a\x10\x0a\x0a\x09\x09\x0a\x14\x0e\x0f\x0c\x10\x17\x14\x18\x18\x17"
        "\x14\x16\x16\x1a\x1d\x25\x1f\x1a\x1b\x23"
        "\x1c\x16\x16\x20\x2c\x20\x23\x26\x27\x29\x2a\x29\x19\x1f\x2d\x30\x2d\x28\x30\x25\x28\x29"
        "\x28\xff\xdb\x00\x43\x01\x07\x07\x07\x0a"
        "\x08\x0a\x13\x0a\x0a\x13\x28\x1a\x16\x1a\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28"
        "\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28"
        "\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28\x28"
        "\x28\x28\x28\x28\x28\x28\xff\xc0\x00\x11"
        "\x08\x00\x10\x00\x10\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xc4\x00\x16\x00\x01\x01"
        "\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x06\x07\xff\xc4\x00\x16\x10\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x14\x61\xff"
        "\xc4\x00\x14\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x06\xff"
        "\xc4\x00\x16\x11\x00\x03\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x16\x62\xff\xda\x00\x0c\x03\x01\x00\x02\x11"
        "\x03\x11\x00\x3f\x00\xca\xdc\xa1\xca\x4f"
        "\x39\x43\x94\x60\x89\x23\xd7\x3a\x3f\xff\xd9",
        299);
    std::string bytes = "\xFF\xD8";
    for (std::size_t at = 0; at == 0 || at < tag.size(); at += 65533) {
        const std::string part = tag.substr(std::min(at, tag.size()), 65533);
        bytes += "\xFF\xFE";
        bytes += static_cast<char>((part.size() + 2) >> 8);
        bytes += static_cast<char>((part.size() + 2) & 0xFF);
        bytes += part;
    }
    return bytes + kAfterComments;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace lovidar::test
