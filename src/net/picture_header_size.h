// Reads a picture's width and height from its header as the body arrives, so that a transfer
// can stop as soon as the picture shows itself too small, holding only a few bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lovidar {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PictureSize&) const = default;
};

// The formats: JPEG (the first frame header, past APPn and every other segment), PNG (IHDR),
// GIF (the logical screen), WebP (VP8, VP8L, VP8X) and BMP. Any other format, and a header that
// breaks the format's rules, cannot tell.
class PictureHeaderSize {
public:
    enum class State {
        NotYetKnown, // the bytes so far end before the size
        Known,       // size() holds it
        CannotTell,  // another format, or a broken header: no size will come
    };

    // The next bytes of the body, in order; once the state is no longer NotYetKnown, further
    // bytes change nothing.
    State feed(std::string_view bytes);
    State state() const { return m_state; }
    PictureSize size() const { return m_size; }

private:
    enum class Stage {
        Start,       // the format's leading bytes
        RiffChunk,   // WebP: the first chunk's name, to know how much its header takes
        RiffHeader,  // WebP: the first chunk's header
        FixedHeader, // PNG, GIF, BMP: the header up to the size
        JpegMarker,  // JPEG: 0xFF before a marker
        JpegCode,    // JPEG: the marker's code (fill bytes 0xFF pass)
        JpegLength,  // JPEG: a segment's length
        JpegFrame,   // JPEG: a frame header's precision, height and width
    };

    void step();
    // The stage reads the body from its start up to `total` bytes.
    void readUpTo(Stage stage, std::size_t total);
    // The stage reads the next `bytes` bytes, after `skip` bytes passed over.
    void readNext(Stage stage, std::size_t bytes, std::uint64_t skip = 0);
    void start();
    void fixedHeader();
    void riffHeader();
    void jpegCode(unsigned char code);
    void jpegLength();
    void found(std::uint64_t width, std::uint64_t height);
    void cannotTell() { m_state = State::CannotTell; }

    State m_state = State::NotYetKnown;
    PictureSize m_size;
    Stage m_stage = Stage::Start;
    std::string m_held;       // the bytes the stage reads (a fixed header: from the body's start)
    std::size_t m_wanted = 2; // how many bytes m_held must hold for the stage to read them
    std::uint64_t m_skip = 0; // bytes to pass over before m_held takes more
};

} // namespace lovidar
