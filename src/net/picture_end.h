// Tells whether a picture's bytes reach the end their format declares, as they pass on their
// way into the file: a picture cut off, or a body that only starts like one, is never kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lovidar {

class PictureEnd {
public:
    enum class Verdict {
        Whole,  // the format's end has arrived (bytes after it do no harm)
        Short,  // the bytes end before the format's end
        Broken, // the bytes do not follow the format their start names
    };

    // The body's bytes in order, in pieces of any size, from the first byte on. The body is
    // one that pictureSignature() took for a picture.
    void take(std::string_view bytes);

    // `endMarked`: the transport marked the body's end (its Content-Length met, a chunked
    // body's last chunk, the end of an HTTP/2 stream), as against a body ended only by the
    // connection's close. Formats without an end of their own (TIFF, ICO, JPEG XL) are whole
    // only then.
    Verdict verdict(bool endMarked) const;

    // The format the first bytes named: "JPEG", "PNG", ...; "" before they have arrived.
    std::string_view format() const;

private:
    enum class Format : std::uint8_t {
        Unknown,
        Jpeg,
        Png,
        Gif,
        WebP,
        Bmp,
        Tiff,
        Ico,
        Iso,
        Jxl,
        Svg
    };
    enum class SvgPlace : std::uint8_t {
        Content,     // inside the text, before the root's end
        AfterRoot,   // after a closing "</svg>", with nothing but white space since
        Opening,     // after it, a "<" that may open a comment or a processing instruction
        Comment,     // after it, in a comment
        Instruction, // after it, in a processing instruction
    };
    enum class State : std::uint8_t {
        Detect,     // gathering the leading bytes that name the format
        Read,       // gathering m_need bytes into m_field, then field()
        Skip,       // passing over m_skip bytes, then m_after
        JpegMarker, // looking for the 0xFF of the next marker between segments
        JpegCode,   // after 0xFF between segments: the marker's code
        JpegData,   // entropy-coded data after a start of scan
        JpegDataFF, // after 0xFF in entropy-coded data
        IsoMeta,    // gathering an ISO media "meta" box
        IsoToEnd,   // inside an ISO media box that lasts to the end of the body
        SvgText,    // SVG: following the text to its root's end
        Passing,    // a format without an end of its own, or bytes after the end
        Whole,
        Broken,
    };
    enum class Field : std::uint8_t {
        JpegLength,   // a segment's length
        PngChunk,     // a chunk's length and type
        GifScreen,    // the header and the logical screen descriptor
        GifBlock,     // the byte that starts a block
        GifLabel,     // an extension's label
        GifImage,     // an image descriptor
        GifCodeSize,  // the LZW code size before an image's data
        GifSubBlock,  // a data sub-block's size
        RiffHeader,   // "RIFF" and its size
        BmpHeader,    // the file header and the DIB header's size
        IsoBox,       // an ISO media box's size and type
        IsoLargeSize, // its 64-bit size
    };

    // What follows a field or a skip: a state, or (Read) the next field.
    struct Next {
        State state;
        Field field = Field::JpegLength;
        std::size_t bytes = 0;
    };
    static Next reading(Field field, std::size_t bytes) { return {State::Read, field, bytes}; }

    void detect();
    void run(std::string_view bytes);
    std::size_t step(std::string_view bytes);
    void go(Next next);
    void skip(std::uint64_t bytes, Next then);
    void field();
    std::size_t jpegData(std::string_view bytes);
    void jpegMarker(unsigned char code);
    void isoField();
    void isoBox(std::uint64_t size, std::size_t headerSize);
    void isoMeta();
    void svgTake(std::string_view bytes);
    void svgStep(char c);
    void svgContent(char c);
    Verdict isoVerdict(bool endMarked) const;
    Verdict svgVerdict() const;

    Format m_format = Format::Unknown;
    State m_state = State::Detect;
    Field m_field = Field::JpegLength; // Read: the field being gathered into m_bytes
    std::size_t m_need = 0;            // Read, IsoMeta: the bytes m_bytes is to hold
    std::string m_bytes;               // Detect, Read, IsoMeta: the bytes gathered
    std::uint64_t m_skip = 0;          // Skip: the bytes left
    Next m_then{State::Passing};       // Skip: what comes after

    std::uint64_t m_taken = 0;      // bytes taken so far
    bool m_jpegScanSeen = false;    // a start of scan has passed
    unsigned char m_jpegCode = 0;   // the marker whose length is being read
    bool m_isoBoxIsMeta = false;    // the box whose size is being read is "meta"
    bool m_isoMetaSeen = false;     // the "meta" box has passed, whole
    bool m_isoLocated = false;      // and its "iloc" box told where its items' data lie
    std::uint64_t m_isoDataEnd = 0; // where the last item's data in the file end
    SvgPlace m_svgPlace = SvgPlace::Content;
    std::uint8_t m_svgMatched = 0; // Content: the characters of "</svg" just seen
    std::uint8_t m_svgEndRun = 0;  // Comment: the "-" just seen; Instruction: a "?" just seen
    std::string m_svgOpening;      // Opening: "<" and what followed it
};

} // namespace lovidar
