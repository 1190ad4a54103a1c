// Pictures built byte by byte, as small as their formats allow, with the headers that tell
// their sizes: for the header size reader and for servers that serve large pictures cheaply.
#pragma once

#include <cstdint>
#include <string>

namespace lovidar::test {

using namespace std::string_literals;

inline std::string be16(unsigned value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

inline std::string le16(unsigned value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string le32(std::uint32_t value) {
    return le16(value & 0xFFFF) + le16(value >> 16);
}

inline std::string be32(std::uint32_t value) {
    return be16(value >> 16) + be16(value & 0xFFFF);
}

inline std::string jpegSegment(unsigned char code, const std::string& payload) {
    return "\xFF"s + static_cast<char>(code) + be16(static_cast<unsigned>(payload.size() + 2)) +
           payload;
}

inline std::string frameHeader(unsigned char code, unsigned width, unsigned height) {
    return jpegSegment(code, "\x08"s + be16(height) + be16(width) + "\x01\x01\x11\x00"s);
}

inline const std::string kScanAndEnd =
    jpegSegment(0xDA, "\x01\x01\x00\x00\x3F\x00"s) + "\x12\x34\xFF\xD9"s;

// A JPEG as a camera writes it: JFIF, an Exif segment that holds a thumbnail JPEG with its own
// frame header (which must be passed over), a large colour profile, fill bytes before the
// tables, then a progressive frame header.
inline std::string cameraJpeg(unsigned width, unsigned height) {
    const std::string thumbnail = "\xFF\xD8"s + frameHeader(0xC0, 16, 12) + kScanAndEnd;
    return "\xFF\xD8"s + jpegSegment(0xE0, "JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s) +
           jpegSegment(0xE1, "Exif\0\0"s + thumbnail) +
           jpegSegment(0xE2, "ICC_PROFILE\0"s + std::string(3000, '\xFF')) + "\xFF\xFF"s +
           jpegSegment(0xDB, "\0"s + std::string(64, '\x01')) +
           jpegSegment(0xC4, "\0"s + std::string(16, '\0')) + frameHeader(0xC2, width, height);
}

// A camera JPEG of `total` bytes (at least its header's), its scan data a filler.
inline std::string largeJpeg(unsigned width, unsigned height, std::size_t total) {
    std::string bytes = cameraJpeg(width, height) + jpegSegment(0xDA, "\x01\x01\x00\x00\x3F\x00"s);
    if (bytes.size() + 2 < total) {
        bytes.append(total - bytes.size() - 2, '\x55');
    }
    return bytes + "\xFF\xD9"s;
}

inline std::string png(std::uint32_t width, std::uint32_t height,
                       const std::string& chunk = "IHDR") {
    return "\x89PNG\r\n\x1A\n"s + be32(13) + chunk + be32(width) + be32(height) +
           "\x08\x02\0\0\0"s + "\x90\x77\x53\xDE"s + be32(0) + "IEND\xAE\x42\x60\x82"s;
}

inline std::string gif(unsigned width, unsigned height) {
    return "GIF89a"s + le16(width) + le16(height) + "\x80\0\0"s + "\0\0\0\xFF\xFF\xFF"s +
           ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;"s;
}

inline std::string bmp(std::int32_t width, std::int32_t height) {
    return "BM"s + le32(58) + le32(0) + le32(54) + le32(40) +
           le32(static_cast<std::uint32_t>(width)) + le32(static_cast<std::uint32_t>(height)) +
           le16(1) + le16(24) + std::string(24, '\0') + "\xFF\0\0\0"s;
}

inline std::string os2Bmp(unsigned width, unsigned height) {
    return "BM"s + le32(30) + le32(0) + le32(26) + le32(12) + le16(width) + le16(height) + le16(1) +
           le16(24) + "\0\0\xFF\0"s;
}

inline std::string riff(const std::string& chunk, const std::string& data) {
    const std::string body = "WEBP"s + chunk + le32(static_cast<std::uint32_t>(data.size())) + data;
    return "RIFF"s + le32(static_cast<std::uint32_t>(body.size())) + body;
}

inline std::string lossyWebp(unsigned width, unsigned height, char frameTag = '\x50') {
    return riff("VP8 ", frameTag + "\x02\0\x9D\x01\x2A"s + le16(width) + le16(height) +
                            std::string(12, '\x11'));
}

inline std::string losslessWebp(unsigned width, unsigned height) {
    const std::uint32_t bits = (width - 1) | (height - 1) << 14;
    return riff("VP8L", "\x2F"s + le32(bits) + std::string(8, '\x22'));
}

inline std::string extendedWebp(std::uint32_t width, std::uint32_t height) {
    const std::string w = le32(width - 1).substr(0, 3), h = le32(height - 1).substr(0, 3);
    return riff("VP8X", "\x10\0\0\0"s + w + h);
}

} // namespace lovidar::test
