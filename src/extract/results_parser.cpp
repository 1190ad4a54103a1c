// The results page parser: result blocks, the image address values inside them, and their
// percent-decoding; pages without result blocks are read in the current layout.
#include "extract/results_parser.h"

#include "extract/block_find.h"
#include "extract/percent_decode.h"
#include "extract/serp_state.h"

namespace lovidar {

namespace {

const THIBlockFind& resultBlockFinder() {
    static const THIBlockFind finder({.startMarker = R"(data-bem='{"serp-item":)",
                                      .endMarker = "'",
                                      .includeMarkers = true,
                                      .replace = false,
                                      .replacementText = {}});
    return finder;
}

const THIBlockFind& imageAddressFinder() {
    static const THIBlockFind finder({.startMarker = R"("img_href":")",
                                      .endMarker = "\"",
                                      .includeMarkers = false,
                                      .replace = false,
                                      .replacementText = {}});
    return finder;
}

} // namespace

void parseResultsPage(std::string_view pageText, const AddressSink& deliver) {
    const THIBlockFind::Handlers valueHandlers{
        [&deliver](std::string_view value) { deliver(percentDecode(value)); }, {}, {}};
    bool anyBlock = false;
    // Blocks are views into the page: the inner scan sees exactly the block's characters.
    resultBlockFinder().run(pageText, {[&](std::string_view block) {
                                           anyBlock = true;
                                           imageAddressFinder().run(block, valueHandlers);
                                       },
                                       {},
                                       {}});
    // A page with result blocks is read by them alone, also when its last one is unterminated.
    if (!anyBlock) {
        parseSerpStatePage(pageText, deliver);
    }
}

} // namespace lovidar
