// Fuzzes the header size reader: the first byte picks a chunking, the rest is a body. However
// the body arrives, the answer is the same as when it arrives whole; a known size is never 0;
// a decided answer never changes; and no body is read past what it holds.
#include "net/picture_header_size.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t chunk = data[0] % 16 + 1;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

    lovidar::PictureHeaderSize whole;
    const auto answer = whole.feed(body);

    lovidar::PictureHeaderSize pieces;
    auto decided = lovidar::PictureHeaderSize::State::NotYetKnown;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const auto state = pieces.feed(body.substr(at, chunk));
        if (decided != lovidar::PictureHeaderSize::State::NotYetKnown && state != decided)
            std::abort();
        decided = state;
    }
    if (pieces.state() != answer)
        std::abort();
    if (answer == lovidar::PictureHeaderSize::State::Known) {
        if (whole.size() != pieces.size() || whole.size().width == 0 || whole.size().height == 0)
            std::abort();
    }
    return 0;
}
