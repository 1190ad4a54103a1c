// The results page parser: result blocks, the image address values inside them, and their
// percent-decoding.
#include "extract/results_parser.h"

#include "extract/block_find.h"
#include "extract/percent_decode.h"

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
    // Blocks are views into the page: the inner scan sees exactly the block's characters.
    resultBlockFinder().run(pageText, {[&valueHandlers](std::string_view block) {
                                           imageAddressFinder().run(block, valueHandlers);
                                       },
                                       {},
                                       {}});
}

} // namespace lovidar
