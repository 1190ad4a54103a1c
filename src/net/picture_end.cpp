// The end of each picture format, followed through its structure as the bytes pass: JPEG
// segments to the end of image after a scan, PNG chunks to IEND, GIF blocks to the trailer,
// the sizes RIFF, BMP and ISO media boxes declare, and the closing tag of an SVG text.
#include "net/picture_end.h"

#include <algorithm>
#include <cstring>

namespace lovidar {

namespace {

// Leading bytes that name every format.
constexpr std::size_t kDetectBytes = 8;
// An ISO media "meta" box up to this size is read for the places of the items it lists; a
// larger one is passed over unread.
constexpr std::uint64_t kLargestMeta = 1024 * 1024;

unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | byteAt(bytes, at + i);
    }
    return value;
}

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(byteAt(bytes, at)) |
           static_cast<std::uint32_t>(byteAt(bytes, at + 1)) << 8 |
           static_cast<std::uint32_t>(byteAt(bytes, at + 2)) << 16 |
           static_cast<std::uint32_t>(byteAt(bytes, at + 3)) << 24;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A GIF colour table's bytes, from the packed field that announces it.
std::uint64_t gifColourTable(unsigned char packed) {
    return (packed & 0x80) != 0 ? 3u << ((packed & 7) + 1) : 0;
}

// Reads an ISO media box's fields in order; any read past the end makes it fail.
class BoxReader {
public:
    explicit BoxReader(std::string_view bytes) : m_bytes(bytes) {}

    // A field of 0 to 8 bytes, big-endian.
    std::uint64_t field(std::size_t size) {
        if (!m_ok || size > 8 || m_bytes.size() - m_at < size) {
            m_ok = false;
            return 0;
        }
        const std::uint64_t value = bigEndian(m_bytes, m_at, size);
        m_at += size;
        return value;
    }
    std::string_view take(std::size_t size) {
        if (!m_ok || m_bytes.size() - m_at < size) {
            m_ok = false;
            return {};
        }
        const std::string_view part = m_bytes.substr(m_at, size);
        m_at += size;
        return part;
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    std::size_t left() const { return m_bytes.size() - m_at; }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

enum class Places { Read, Unknown, Broken };

// Where the last item that an "iloc" box places in the file itself ends, into `end` (0 when
// it places none there).
Places itemDataEnd(std::string_view iloc, std::uint64_t& end) {
    BoxReader box(iloc);
    const auto version = box.field(1);
    box.field(3); // flags
    if (version > 2) {
        return box.ok() ? Places::Unknown : Places::Broken; // a later version, not read
    }
    const auto sizes = box.field(2);
    const std::size_t offsetSize = sizes >> 12;
    const std::size_t lengthSize = (sizes >> 8) & 0xF;
    const std::size_t baseOffsetSize = (sizes >> 4) & 0xF;
    const std::size_t indexSize = version >= 1 ? sizes & 0xF : 0;
    for (std::size_t size : {offsetSize, lengthSize, baseOffsetSize, indexSize}) {
        if (size != 0 && size != 4 && size != 8) {
            return Places::Broken;
        }
    }
    const auto items = box.field(version < 2 ? 2 : 4);
    for (std::uint64_t item = 0; item < items && box.ok(); ++item) {
        box.field(version < 2 ? 2 : 4); // item id
        const auto method = version >= 1 ? box.field(2) & 0xF : 0;
        const auto reference = box.field(2);
        const auto base = box.field(baseOffsetSize);
        const auto extents = box.field(2);
        for (std::uint64_t extent = 0; extent < extents && box.ok(); ++extent) {
            box.field(indexSize);
            const auto offset = box.field(offsetSize);
            const auto length = box.field(lengthSize);
            // Only data in this file, placed by its offset; a length of 0 means "all of it".
            if (method != 0 || reference != 0 || length == 0) {
                continue;
            }
            const std::uint64_t start = base + offset;
            if (start < base || start + length < start) {
                return Places::Broken;
            }
            end = std::max(end, start + length);
        }
    }
    return box.ok() ? Places::Read : Places::Broken;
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
    case Field::IsoBox: {
        const auto size = bigEndian(b, 0, 4);
        const std::string_view type = b.substr(4, 4);
        if (!std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
            // Not a box: bytes after the last box, or none that ever were boxes.
            m_state = m_isoMetaSeen ? State::Passing : State::Broken;
            return;
        }
        m_isoBoxIsMeta = type == "meta";
        if (size == 0) {
            m_state = State::IsoToEnd;
        } else if (size == 1) {
            go(reading(Field::IsoLargeSize, 8));
        } else {
            isoBox(size, 8);
        }
        return;
    }
    case Field::IsoLargeSize:
        isoBox(bigEndian(b, 0, 8), 16);
        return;
    }
}

void PictureEnd::isoBox(std::uint64_t size, std::size_t headerSize) {
    if (size < headerSize) {
        m_state = State::Broken;
        return;
    }
    const std::uint64_t contents = size - headerSize;
    if (m_isoBoxIsMeta && contents <= kLargestMeta) {
        m_state = State::IsoMeta;
        m_need = static_cast<std::size_t>(contents);
        m_bytes.clear();
        if (m_need == 0) {
            isoMeta();
        }
        return;
    }
    if (m_isoBoxIsMeta) {
        m_isoMetaSeen = true; // too large to read: the places of its items go unchecked
    }
    skip(contents, reading(Field::IsoBox, 8));
}

// The "meta" box's contents are in m_bytes: the end of the data its items take is noted.
void PictureEnd::isoMeta() {
    BoxReader meta(m_bytes);
    meta.field(4); // version and flags
    bool readable = meta.ok();
    while (readable && !meta.atEnd()) {
        std::uint64_t size = meta.field(4);
        const std::string_view type = meta.take(4);
        std::uint64_t header = 8;
        if (size == 1) {
            size = meta.field(8);
            header = 16;
        }
        // A size of 0: the box lasts to the end of "meta".
        if (!meta.ok() || (size != 0 && (size < header || size - header > meta.left()))) {
            readable = false;
            break;
        }
        const std::string_view contents =
            meta.take(size == 0 ? meta.left() : static_cast<std::size_t>(size - header));
        if (!meta.ok()) {
            readable = false;
        } else if (type == "iloc") {
            const Places places = itemDataEnd(contents, m_isoDataEnd);
            readable = places != Places::Broken;
            m_isoLocated = places == Places::Read;
            break;
        }
        if (size == 0) {
            break;
        }
    }
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    if (!readable) {
        m_state = State::Broken;
        return;
    }
    m_isoMetaSeen = true;
    go(reading(Field::IsoBox, 8));
}

void PictureEnd::svgTake(std::string_view bytes) {
    constexpr std::size_t kTail = 64;
    std::size_t last = bytes.size();
    while (last > 0 && isSpace(bytes[last - 1])) {
        --last;
    }
    if (last == 0) {
        return; // white space only: the text's last characters stay what they were
    }
    const std::string_view kept = bytes.substr(0, last);
    if (kept.size() >= kTail) {
        m_svgTail.assign(kept.substr(kept.size() - kTail));
        return;
    }
    m_svgTail.append(kept);
    if (m_svgTail.size() > kTail) {
        m_svgTail.erase(0, m_svgTail.size() - kTail);
    }
}

PictureEnd::Verdict PictureEnd::svgVerdict() const {
    // "</svg>", also with white space before its ">".
    std::string_view tail = m_svgTail;
    if (!tail.ends_with('>')) {
        return Verdict::Short;
    }
    tail.remove_suffix(1);
    while (!tail.empty() && isSpace(tail.back())) {
        tail.remove_suffix(1);
    }
    return tail.ends_with("</svg") ? Verdict::Whole : Verdict::Short;
}

PictureEnd::Verdict PictureEnd::isoVerdict(bool endMarked) const {
    if (!m_isoMetaSeen) {
        return Verdict::Short;
    }
    if (m_isoLocated) {
        // Every item's data has arrived: what follows them is no part of the picture.
        return m_taken >= m_isoDataEnd ? Verdict::Whole : Verdict::Short;
    }
    // Nothing says where the data lie: every box must have arrived whole.
    const bool betweenBoxes =
        (m_state == State::Read && m_field == Field::IsoBox && m_bytes.empty()) ||
        m_state == State::Passing || (m_state == State::IsoToEnd && endMarked);
    return betweenBoxes ? Verdict::Whole : Verdict::Short;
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
