// Fuzzes the end check of pictures: the first byte sets the size of the pieces the rest
// arrives in. The verdict and the format do not depend on the pieces; an end once reached,
// or a rule once broken, stays so whatever follows (where the format ends at a marker).
#include "net/picture_end.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using lovidar::PictureEnd;

PictureEnd fed(std::string_view body, std::size_t piece) {
    PictureEnd end;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        end.take(body.substr(at, piece));
    }
    return end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] == 0 ? 1 : data[0];
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

    PictureEnd whole;
    whole.take(body);
    const PictureEnd pieces = fed(body, piece);
    for (const bool marked : {true, false}) {
        if (whole.verdict(marked) != pieces.verdict(marked)) {
            std::abort();
        }
    }
    if (whole.format() != pieces.format()) {
        std::abort();
    }

    // The body again after itself: bytes after an end marker or a broken rule change nothing.
    const std::string_view format = whole.format();
    if (format == "SVG" || format == "AVIF/HEIF") {
        return 0; // their end is the text's last tag, or the last box
    }
    PictureEnd longer = whole;
    longer.take(body);
    for (const bool marked : {true, false}) {
        const PictureEnd::Verdict before = whole.verdict(marked);
        if (before != PictureEnd::Verdict::Short && longer.verdict(marked) != before) {
            std::abort();
        }
    }
    return 0;
}
