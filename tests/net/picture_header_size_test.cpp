// The header size reader on pictures cut at every byte and fed in every chunking: the size is
// known exactly once its last header byte has arrived, never earlier, never wrong.
#include "net/picture_header_size.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/picture_bytes.h"

namespace lovidar {
namespace {

using namespace std::string_literals;
using State = PictureHeaderSize::State;
using namespace test;

// Feeds built pictures to the header size reader and checks both its answer and the byte at which
// it gives it. cases() pairs each body with the expected size and the count of bytes that decides
// it, and both tests run over that table. One cuts each body at every length with a fresh reader,
// the other hands the whole body to one reader in chunks of 1 to 7 bytes. A new format needs only
// a new entry, but its decidedAt must be exact.
struct Case {
    const char* name;
    std::string bytes;
    std::optional<PictureSize> size; // none: the reader cannot tell
    std::size_t decidedAt;           // the bytes after which the answer is known
};

// The offset just past the last occurrence. The part must occur, as npos plus its size would wrap
// round to a small number.
std::size_t afterLast(const std::string& bytes, const std::string& part) {
    return bytes.rfind(part) + part.size();
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const std::string camera = cameraJpeg(4000, 100);
    // The part searched for is the marker, the length (11) and the precision byte of the
    // progressive frame header; height and width follow in two bytes each, hence the 4.
    all.push_back({"camera JPEG", camera, PictureSize{4000, 100},
                   afterLast(camera, "\xFF\xC2\0\x0B\x08"s) + 4});
    const std::string plain = "\xFF\xD8"s + frameHeader(0xC0, 640, 480) + kScanAndEnd;
    // 2 bytes of start marker, then 9 of the frame header: marker 2, length 2, precision 1, height
    // 2, width 2. The component data after them is not waited for.
    all.push_back({"baseline JPEG, no APPn", plain, PictureSize{640, 480}, 2 + 9});
    const std::string dnl = "\xFF\xD8"s + frameHeader(0xC0, 640, 0) + kScanAndEnd;
    all.push_back({"JPEG whose height comes after the scan", dnl, std::nullopt, 2 + 9});
    const std::string scanFirst = "\xFF\xD8"s + kScanAndEnd;
    // The start marker and the scan's own marker are enough: 2 + 2 bytes.
    all.push_back({"JPEG with a scan before any frame header", scanFirst, std::nullopt, 4});
    const std::string lying =
        "\xFF\xD8"s + jpegSegment(0xE0, "JFIF\0"s) + "\x01\x02"s + frameHeader(0xC0, 8, 8);
    // The APP0 segment takes 9 bytes (marker 2, length 2, payload 5). The next byte should be 0xFF
    // but is 0x01, so the 12th byte settles it.
    all.push_back({"JPEG segment that lies about its length", lying, std::nullopt, 2 + 9 + 1});
    // Signature 8, chunk length 4, chunk name 4, width 4, height 4. The wrong chunk name below is
    // complete at byte 16, yet the answer is still expected at 24.
    all.push_back({"PNG", png(1920, 1080), PictureSize{1920, 1080}, 24});
    all.push_back({"PNG whose first chunk is not IHDR", png(1, 1, "CgBI"), std::nullopt, 24});
    all.push_back({"PNG of zero width", png(0, 10), std::nullopt, 24});
    all.push_back({"GIF", gif(320, 200), PictureSize{320, 200}, 10});
    all.push_back({"BMP", bmp(300, 150), PictureSize{300, 150}, 26});
    // A negative height marks rows stored from the top; the size reported is its absolute value.
    all.push_back({"BMP stored top-down", bmp(300, -150), PictureSize{300, 150}, 26});
    all.push_back({"BMP with an OS/2 header", os2Bmp(40, 30), PictureSize{40, 30}, 26});
    // 12 bytes of RIFF header, 8 of chunk header, 3 of frame tag, 3 of start code, 2 + 2 of size.
    // 16383 is the most that 14 bits hold.
    all.push_back({"WebP lossy", lossyWebp(1000, 16383), PictureSize{1000, 16383}, 30});
    all.push_back({"WebP lossy, not a key frame", lossyWebp(10, 10, '\x51'), std::nullopt, 30});
    // Sizes are stored less one, so 16384 becomes 16383 and just fills its 14 bits. In the
    // extended form below, 1 << 24 likewise becomes 0xFFFFFF in 3 bytes.
    all.push_back({"WebP lossless", losslessWebp(16384, 1), PictureSize{16384, 1}, 25});
    all.push_back({"WebP extended", extendedWebp(1u << 24, 7), PictureSize{1u << 24, 7}, 30});
    all.push_back({"RIFF sound", "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0"s, std::nullopt, 16});
    all.push_back({"TIFF", "II*\0\x08\0\0\0"s, std::nullopt, 2});
    all.push_back({"HTML", "<!DOCTYPE html>"s, std::nullopt, 2});
    return all;
}

State expected(const Case& c) {
    return c.size ? State::Known : State::CannotTell;
}

TEST(PictureHeaderSize, HeadersCutAtEveryByte) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The upper bound is included, so the whole body is tried too. For the GIF, a cut at 9
        // must leave the size open and a cut at 10 must give it.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            PictureHeaderSize reader;
            const State state = reader.feed(std::string_view(c.bytes).substr(0, cut));
            ASSERT_EQ(state, cut < c.decidedAt ? State::NotYetKnown : expected(c));
            if (state == State::Known) {
                EXPECT_EQ(reader.size(), *c.size);
            }
        }
    }
}

TEST(PictureHeaderSize, AnswerDoesNotDependOnHowTheBytesArrive) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk = 1; chunk <= 7; ++chunk) {
            SCOPED_TRACE(chunk);
            PictureHeaderSize reader;
            for (std::size_t at = 0; at < c.bytes.size(); at += chunk) {
                // An answer may come later than decidedAt by part of a chunk: with chunks of 7 the
                // GIF's tenth byte arrives in the second one, at 14 bytes.
                const State state = reader.feed(std::string_view(c.bytes).substr(at, chunk));
                // Known no earlier than the whole header has arrived.
                ASSERT_TRUE(state == State::NotYetKnown || at + chunk >= c.decidedAt);
            }
            ASSERT_EQ(reader.state(), expected(c));
            if (c.size) {
                EXPECT_EQ(reader.size(), *c.size);
            }
            // Further bytes, even another picture's, change nothing.
            EXPECT_EQ(reader.feed(png(1, 1)), expected(c));
        }
    }
}

} // namespace
} // namespace lovidar
