// The end of each picture format, followed through its structure as the bytes pass: JPEG
// segments to the end of image after a scan, PNG chunks to IEND, GIF blocks to the trailer,
// the sizes RIFF and BMP declare; ISO media boxes and SVG texts have files of their own.
#include "net/picture_end.h"

#include <algorithm>
#include <cstring>

#include "net/picture_end_bytes.h"

namespace lovidar {

namespace {

// Leading bytes that name every format.
constexpr std::size_t kDetectBytes = 8;

// A GIF colour table's bytes, from the packed field that announces it.
std::uint64_t gifColourTable(unsigned char packed) {
    return (packed & 0x80) != 0 ? 3u << ((packed & 7) + 1) : 0;
}

} // namespace

void PictureEnd::take(std::string_view bytes) {
    m_taken += bytes.size();
    run(bytes);
}

void PictureEnd::run(std::string_view bytes) {
    while (!bytes.empty()) {
        bytes.remove_prefix(step(bytes));
    }
}

std::string_view PictureEnd::format() const {
    switch (m_format) {
    case Format::Unknown:
        return "";
    case Format::Jpeg:
        return "JPEG";
    case Format::Png:
        return "PNG";
    case Format::Gif:
        return "GIF";
    case Format::WebP:
        return "WebP";
    case Format::Bmp:
        return "BMP";
    case Format::Tiff:
        return "TIFF";
    case Format::Ico:
        return "ICO";
    case Format::Iso:
        return "AVIF/HEIF";
    case Format::Jxl:
        return "JPEG XL";
    case Format::Svg:
        return "SVG";
    }
    return "";
}

// Names the format from the leading bytes gathered and runs them through its structure.
void PictureEnd::detect() {
    std::string head;
    head.swap(m_bytes);
    const std::string_view b = head;
    using namespace std::string_view_literals;
    if (b.starts_with("\xFF\xD8"sv)) {
        m_format = Format::Jpeg;
        skip(2, Next{State::JpegMarker});
    } else if (b.starts_with("\x89PNG"sv)) {
        m_format = Format::Png;
        skip(8, reading(Field::PngChunk, 8));
    } else if (b.starts_with("GIF8"sv)) {
        m_format = Format::Gif;
        go(reading(Field::GifScreen, 13));
    } else if (b.starts_with("RIFF"sv)) {
        m_format = Format::WebP;
        go(reading(Field::RiffHeader, 8));
    } else if (b.starts_with("BM"sv)) {
        m_format = Format::Bmp;
        go(reading(Field::BmpHeader, 18));
    } else if (b.starts_with("II*\0"sv) || b.starts_with("MM\0*"sv)) {
        m_format = Format::Tiff;
        go(Next{State::Passing});
    } else if (b.size() >= 8 && b.substr(4, 4) == "ftyp") {
        m_format = Format::Iso;
        go(reading(Field::IsoBox, 8));
    } else if (b.starts_with("\0\0\0\x0CJXL "sv) || b.starts_with("\xFF\x0A"sv)) {
        m_format = Format::Jxl;
        go(Next{State::Passing});
    } else if (b.starts_with("\0\0\1\0"sv)) {
        m_format = Format::Ico;
        go(Next{State::Passing});
    } else {
        m_format = Format::Svg; // the only text among the formats a signature lets pass
        go(Next{State::SvgText});
    }
    run(b);
}

void PictureEnd::go(Next next) {
    m_state = next.state;
    if (next.state == State::Read) {
        m_field = next.field;
        m_need = next.bytes;
        m_bytes.clear();
    }
}

void PictureEnd::skip(std::uint64_t bytes, Next then) {
    if (bytes == 0) {
        go(then);
        return;
    }
    m_skip = bytes;
    m_then = then;
    m_state = State::Skip;
}

// Takes what the current state takes of `bytes`, at least one byte; returns how many.
std::size_t PictureEnd::step(std::string_view bytes) {
    switch (m_state) {
    case State::Detect:
    case State::Read:
    case State::IsoMeta: {
        const std::size_t need = m_state == State::Detect ? kDetectBytes : m_need;
        const std::size_t n = std::min(need - m_bytes.size(), bytes.size());
        m_bytes.append(bytes.substr(0, n));
        if (m_bytes.size() == need) {
            if (m_state == State::Detect) {
                detect();
            } else if (m_state == State::Read) {
                field();
            } else {
                isoMeta();
            }
        }
        return n;
    }
    case State::Skip: {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(m_skip, bytes.size()));
        m_skip -= n;
        if (m_skip == 0) {
            go(m_then);
        }
        return n;
    }
    case State::JpegMarker: {
        const void* ff = std::memchr(bytes.data(), 0xFF, bytes.size());
        if (ff == nullptr) {
            return bytes.size();
        }
        m_state = State::JpegCode;
        return static_cast<std::size_t>(static_cast<const char*>(ff) - bytes.data()) + 1;
    }
    case State::JpegData:
        return jpegData(bytes);
    case State::JpegCode:
    case State::JpegDataFF: {
        const unsigned char code = byteAt(bytes, 0);
        if (code == 0xFF) {
            return 1; // fill bytes before a marker
        }
        const bool inData = m_state == State::JpegDataFF;
        if (inData && (code == 0x00 || (code >= 0xD0 && code <= 0xD7))) {
            m_state = State::JpegData; // a stuffed 0xFF, or a restart marker
        } else {
            jpegMarker(code);
        }
        return 1;
    }
    case State::SvgText:
        svgTake(bytes);
        return bytes.size();
    case State::IsoToEnd:
    case State::Passing:
    case State::Whole:
    case State::Broken:
        return bytes.size();
    }
    return bytes.size();
}

// Passes over coded data, its stuffed 0xFF bytes and restart markers in one go: a scan
// holds one of them every few hundred bytes, and they end nothing.
std::size_t PictureEnd::jpegData(std::string_view bytes) {
    std::size_t at = 0;
    for (;;) {
        const void* ff = std::memchr(bytes.data() + at, 0xFF, bytes.size() - at);
        if (ff == nullptr) {
            return bytes.size();
        }
        at = static_cast<std::size_t>(static_cast<const char*>(ff) - bytes.data()) + 1;
        if (at == bytes.size()) {
            break;
        }
        const unsigned char code = byteAt(bytes, at);
        if (code != 0x00 && (code < 0xD0 || code > 0xD7)) {
            break;
        }
        ++at;
    }
    m_state = State::JpegDataFF; // the code after this 0xFF is taken there
    return at;
}

void PictureEnd::jpegMarker(unsigned char code) {
    if (code == 0xD9) { // end of image
        m_state = m_jpegScanSeen ? State::Whole : State::Broken;
    } else if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
        // No length follows. Bytes between segments that are no marker are passed over, as
        // decoders do.
        m_state = State::JpegMarker;
    } else {
        m_jpegCode = code;
        go(reading(Field::JpegLength, 2));
    }
}

// A field has been gathered in m_bytes.
void PictureEnd::field() {
    const std::string_view b = m_bytes;
    switch (m_field) {
    case Field::JpegLength: {
        const auto length = bigEndian(b, 0, 2);
        if (length < 2) {
            m_state = State::Broken;
        } else if (m_jpegCode == 0xDA) { // start of scan: its header, then the coded data
            m_jpegScanSeen = true;
            skip(length - 2, Next{State::JpegData});
        } else {
            skip(length - 2, Next{State::JpegMarker});
        }
        return;
    }
    case Field::PngChunk: {
        const auto length = bigEndian(b, 0, 4);
        const bool named = std::all_of(b.begin() + 4, b.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
        if (length > 0x7FFFFFFF || !named) {
            m_state = State::Broken;
        } else if (b.substr(4) == "IEND") {
            skip(length + 4, Next{State::Whole}); // its data and CRC
        } else {
            skip(length + 4, reading(Field::PngChunk, 8));
        }
        return;
    }
    case Field::GifScreen:
        skip(gifColourTable(byteAt(b, 10)), reading(Field::GifBlock, 1));
        return;
    case Field::GifBlock:
        switch (byteAt(b, 0)) {
        case 0x21:
            go(reading(Field::GifLabel, 1));
            return;
        case 0x2C:
            go(reading(Field::GifImage, 9));
            return;
        case 0x3B:
            m_state = State::Whole;
            return;
        default:
            m_state = State::Broken;
            return;
        }
    case Field::GifLabel:
    case Field::GifCodeSize:
        go(reading(Field::GifSubBlock, 1));
        return;
    case Field::GifImage:
        skip(gifColourTable(byteAt(b, 8)), reading(Field::GifCodeSize, 1));
        return;
    case Field::GifSubBlock: {
        const unsigned char size = byteAt(b, 0);
        if (size == 0) {
            go(reading(Field::GifBlock, 1));
        } else {
            skip(size, reading(Field::GifSubBlock, 1));
        }
        return;
    }
    case Field::RiffHeader:
        skip(littleEndian32(b, 4), Next{State::Whole});
        return;
    case Field::BmpHeader: {
        // The signature has checked the DIB header's size.
        const std::uint32_t fileSize = littleEndian32(b, 2);
        if (fileSize < 18 || fileSize < 14 + std::uint64_t{littleEndian32(b, 14)}) {
            m_state = State::Broken;
        } else {
            skip(fileSize - 18, Next{State::Whole});
        }
        return;
    }
    case Field::IsoBox:
    case Field::IsoLargeSize:
        isoField();
        return;
    }
}

PictureEnd::Verdict PictureEnd::verdict(bool endMarked) const {
    if (m_state == State::Detect) {
        if (m_bytes.empty()) {
            return Verdict::Short;
        }
        PictureEnd named = *this; // a body shorter than the bytes that name every format
        named.detect();
        return named.verdict(endMarked);
    }
    if (m_state == State::Whole) {
        return Verdict::Whole;
    }
    if (m_state == State::Broken) {
        return Verdict::Broken;
    }
    switch (m_format) {
    case Format::Tiff:
    case Format::Ico:
    case Format::Jxl:
        return endMarked ? Verdict::Whole : Verdict::Short;
    case Format::Iso:
        return isoVerdict(endMarked);
    case Format::Svg:
        return svgVerdict();
    default:
        return Verdict::Short;
    }
}

} // namespace lovidar
