// The end of an AVIF or HEIF picture: its ISO media boxes followed by the sizes they declare,
// and the "meta" box read for where its items' data lie.
#include "net/picture_end.h"

#include <algorithm>

#include "net/picture_end_bytes.h"

namespace lovidar {

namespace {

// An ISO media "meta" box up to this size is read for the places of the items it lists; a
// larger one is passed over unread.
constexpr std::uint64_t kLargestMeta = 1024 * 1024;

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

// A box's size and type (or its 64-bit size) have been gathered in m_bytes.
void PictureEnd::isoField() {
    const std::string_view b = m_bytes;
    switch (m_field) {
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
    default:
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

} // namespace lovidar
