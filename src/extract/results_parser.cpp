// The results page parser: result blocks, the image address values inside them, and their
// percent-decoding; pages without result blocks are read in the current layout.
#include "extract/results_parser.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "extract/block_finder.h"
#include "extract/byte_words.h"
#include "extract/percent_decode.h"
#include "extract/serp_state.h"

namespace lovidar {

namespace {

const BlockFinder& resultBlockFinder() {
    static const BlockFinder finder({.startMarker = R"(data-bem='{"serp-item":)",
                                     .endMarker = "'",
                                     .includeMarkers = true,
                                     .replace = false,
                                     .replacementText = {}});
    return finder;
}

const BlockFinder& imageAddressFinder() {
    static const BlockFinder finder({.startMarker = R"("img_href":")",
                                     .endMarker = "\"",
                                     .includeMarkers = false,
                                     .replace = false,
                                     .replacementText = {}});
    return finder;
}

} // namespace

bool holdsControlBytes(std::string_view address) {
    std::size_t i = 0;
    if constexpr (byte_words::kUsable) {
        using namespace byte_words;
        for (; address.size() - i >= 8; i += 8) {
            const std::uint64_t w = load(address.data() + i);
            if (((below(w, 0x20) | equal(w, 0x7F)) & kHighs) != 0) {
                return true;
            }
        }
    }
    return std::any_of(address.begin() + static_cast<std::ptrdiff_t>(i), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool parseResultBlocks(std::string_view pageText, const PageSinks& sinks) {
    const BlockFinder::Handlers valueHandlers{
        [&sinks](std::string_view value) {
            std::string address = percentDecode(value);
            if (holdsControlBytes(address)) {
                if (sinks.rejected) {
                    sinks.rejected(std::move(address));
                }
            } else if (sinks.image) {
                sinks.image(PageImage{std::move(address), {}, {}});
            }
        },
        {},
        {}};
    bool anyBlock = false;
    // Blocks are views into the page: the inner scan sees exactly the block's characters.
    resultBlockFinder().run(pageText, {[&](std::string_view block) {
                                           anyBlock = true;
                                           imageAddressFinder().run(block, valueHandlers);
                                       },
                                       {},
                                       {}});
    return anyBlock;
}

PageRead parseResultsPage(std::string_view pageText, const PageSinks& sinks) {
    // A page with result blocks is read by them alone, also when its last one is unterminated.
    return parseResultBlocks(pageText, sinks) ? PageRead{} : parseSerpStatePage(pageText, sinks);
}

void parseResultsPage(std::string_view pageText, const AddressSink& deliver) {
    parseResultsPage(
        pageText,
        PageSinks{[&deliver](PageImage image) { deliver(std::move(image.address)); }, {}});
}

} // namespace lovidar
