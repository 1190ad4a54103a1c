// The header size reader: one small stage at a time, each reading a few bytes, so that a JPEG's
// long APPn segments (thumbnails, colour profiles) are passed over without being held.
#include "net/picture_header_size.h"

#include <algorithm>

namespace lovidar {

namespace {

std::uint32_t byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

std::uint32_t bigEndian16(std::string_view bytes, std::size_t at) {
    return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1);
}

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

std::uint32_t littleEndian16(std::string_view bytes, std::size_t at) {
    return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

std::uint32_t littleEndian24(std::string_view bytes, std::size_t at) {
    return littleEndian16(bytes, at) | byteAt(bytes, at + 2) << 16;
}

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    return littleEndian16(bytes, at) | littleEndian16(bytes, at + 2) << 16;
}

// The frame headers that carry the picture's size: baseline, extended, progressive and
// lossless, Huffman or arithmetic coded (not DHT C4, JPG C8 or DAC CC).
bool isFrameHeader(unsigned char code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

constexpr std::size_t kRiffChunkHeader = 20; // "RIFF", size, "WEBP", chunk name, chunk size

} // namespace

PictureHeaderSize::State PictureHeaderSize::feed(std::string_view bytes) {
    while (m_state == State::NotYetKnown && !bytes.empty()) {
        if (m_skip > 0) {
            const std::size_t passed =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_skip, bytes.size()));
            m_skip -= passed;
            bytes.remove_prefix(passed);
            continue;
        }
        const std::size_t taken = std::min(m_wanted - m_held.size(), bytes.size());
        m_held.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_held.size() == m_wanted) {
            step();
        }
    }
    return m_state;
}

void PictureHeaderSize::readUpTo(Stage stage, std::size_t total) {
    m_stage = stage;
    m_wanted = total;
    if (m_held.size() >= m_wanted) {
        step(); // only a stage that asks for fewer bytes than it holds; never loops
    }
}

void PictureHeaderSize::readNext(Stage stage, std::size_t bytes, std::uint64_t skip) {
    m_stage = stage;
    m_held.clear();
    m_wanted = bytes;
    m_skip = skip;
}

void PictureHeaderSize::step() {
    switch (m_stage) {
    case Stage::Start:
        start();
        return;
    case Stage::RiffChunk: {
        const std::string_view chunk = std::string_view(m_held).substr(12, 4);
        if (m_held.compare(0, 4, "RIFF") != 0 || m_held.compare(8, 4, "WEBP") != 0) {
            cannotTell();
        } else if (chunk == "VP8 " || chunk == "VP8X") {
            readUpTo(Stage::RiffHeader, kRiffChunkHeader + 10);
        } else if (chunk == "VP8L") {
            readUpTo(Stage::RiffHeader, kRiffChunkHeader + 5);
        } else {
            cannotTell();
        }
        return;
    }
    case Stage::RiffHeader:
        riffHeader();
        return;
    case Stage::FixedHeader:
        fixedHeader();
        return;
    case Stage::JpegMarker:
        if (byteAt(m_held, 0) != 0xFF) {
            cannotTell(); // a segment that lied about its length
        } else {
            readNext(Stage::JpegCode, 1);
        }
        return;
    case Stage::JpegCode:
        jpegCode(static_cast<unsigned char>(m_held[0]));
        return;
    case Stage::JpegLength:
        jpegLength();
        return;
    case Stage::JpegFrame:
        // Precision, then the number of lines and of samples per line. A height of 0 is
        // given later in the scan (a DNL segment): the header cannot tell it.
        found(bigEndian16(m_held, 3), bigEndian16(m_held, 1));
        return;
    }
}

void PictureHeaderSize::start() {
    const std::string_view lead = std::string_view(m_held).substr(0, 2);
    if (lead == "\xFF\xD8") {
        readNext(Stage::JpegMarker, 1);
    } else if (lead == "\x89P") {
        readUpTo(Stage::FixedHeader, 24); // signature, IHDR's length and name, width, height
    } else if (lead == "GI") {
        readUpTo(Stage::FixedHeader, 10); // "GIF87a" or "GIF89a", width, height
    } else if (lead == "BM") {
        readUpTo(Stage::FixedHeader, 26); // file header, the info header's size, width, height
    } else if (lead == "RI") {
        readUpTo(Stage::RiffChunk, 16);
    } else {
        cannotTell();
    }
}

void PictureHeaderSize::fixedHeader() {
    const std::string_view head = m_held;
    if (head[0] == '\x89') {
        if (head.substr(0, 8) != "\x89PNG\r\n\x1A\n" || head.substr(12, 4) != "IHDR") {
            cannotTell();
        } else {
            found(bigEndian32(head, 16), bigEndian32(head, 20));
        }
    } else if (head[0] == 'G') {
        if (head.substr(0, 6) != "GIF87a" && head.substr(0, 6) != "GIF89a") {
            cannotTell();
        } else {
            found(littleEndian16(head, 6), littleEndian16(head, 8));
        }
    } else {
        const std::uint32_t infoSize = littleEndian32(head, 14);
        if (infoSize == 12) {
            // The OS/2 core header: 16-bit width and height.
            found(littleEndian16(head, 18), littleEndian16(head, 20));
            return;
        }
        if (infoSize < 16) {
            cannotTell();
            return;
        }
        // A negative height stands for rows stored top-down.
        const auto width = static_cast<std::int32_t>(littleEndian32(head, 18));
        const auto height = static_cast<std::int32_t>(littleEndian32(head, 22));
        const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
        found(width < 0 ? 0 : static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(rows));
    }
}

void PictureHeaderSize::riffHeader() {
    const std::string_view head = m_held;
    const std::string_view chunk = head.substr(12, 4);
    const std::size_t data = kRiffChunkHeader;
    if (chunk == "VP8 ") {
        // A key frame (bit 0 clear), its start code, then 14-bit width and height.
        if ((byteAt(head, data) & 1) != 0 || head.substr(data + 3, 3) != "\x9D\x01\x2A") {
            cannotTell();
        } else {
            found(littleEndian16(head, data + 6) & 0x3FFF, littleEndian16(head, data + 8) & 0x3FFF);
        }
    } else if (chunk == "VP8L") {
        if (byteAt(head, data) != 0x2F) {
            cannotTell();
        } else {
            const std::uint32_t bits = littleEndian32(head, data + 1);
            found((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
        }
    } else {
        // VP8X: flags, then the canvas's width and height less one, 24 bits each.
        found(std::uint64_t{littleEndian24(head, data + 4)} + 1,
              std::uint64_t{littleEndian24(head, data + 7)} + 1);
    }
}

void PictureHeaderSize::jpegCode(unsigned char code) {
    if (code == 0xFF) {
        readNext(Stage::JpegCode, 1); // a fill byte
    } else if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
        readNext(Stage::JpegMarker, 1); // a marker without a segment
    } else if (code == 0xD8 || code == 0xD9 || code == 0xDA || code == 0x00) {
        cannotTell(); // a second start, the end or the scan before any frame header
    } else {
        m_held.assign(1, static_cast<char>(code)); // the code stays for jpegLength
        m_stage = Stage::JpegLength;
        m_wanted = 3;
    }
}

void PictureHeaderSize::jpegLength() {
    const unsigned char code = static_cast<unsigned char>(m_held[0]);
    const std::uint32_t length = bigEndian16(m_held, 1); // counts its own two bytes
    if (isFrameHeader(code)) {
        if (length < 2 + 6) {
            cannotTell();
        } else {
            readNext(Stage::JpegFrame, 5);
        }
    } else if (length < 2) {
        cannotTell();
    } else {
        readNext(Stage::JpegMarker, 1, length - 2);
    }
}

void PictureHeaderSize::found(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) {
        cannotTell();
        return;
    }
    m_size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    m_state = State::Known;
}

} // namespace lovidar
