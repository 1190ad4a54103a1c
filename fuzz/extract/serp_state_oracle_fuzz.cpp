// Differential fuzzing of today's page state reader against the nlohmann-json reader it
// replaced: for any text, both find the same results and copies of the searched picture with
// the same candidates in the same order and reject the same addresses, or both find no page
// state; the entity decoders, the pages' attribute searches and what they say of states that
// are no JSON agree too.
#include "serp_state_reference.h"

#include "extract/html_entities.h"
#include "extract/results_parser.h"
#include "extract/serp_state.h"
#include "extract/serp_state_fixture.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using lovidar::PageImage;
using lovidar::SerpState;

// The first byte's bits 1-3 pick an opening that lets the fuzzer start deep in a state.
constexpr std::array<std::string_view, 8> kOpenings{
    "",
    R"({"initialState":{"serpList":{"items":)",
    R"({"initialState":{"serpList":{"items":{"entities":{"1":{"viewerData":)",
    R"({"initialState":{"serpList":{"items":{"keys":["1","2"],"entities":{"1":)",
    R"({"initialState":{"serpList":{"items":{"entities":{}}},"cbirSimilar":{"thumbs":[)",
    R"({"initialState":{"serpList":{"items":{"entities":{}}},"cbirSites":{"sites":[)",
    R"({"initialState":{"serpList":{"items":{"entities":{}}},"cbirOtherSizes":{"items":)",
    R"({"initialState":{"serpList":{"items":{"entities":{"1":{"viewerData":{"dups":[)",
};

// Bit 4 picks how the page spells the state attribute.
constexpr std::array<std::string_view, 2> kAttributes{"<div data-state=\"",
                                                      "<div\nDATA-State = \""};

// The reference reader knows nothing of where a picture was found (titles, pages, sites): the
// readers are compared on everything else, and the sources are left to the reader's tests.
void dropSources(SerpState& state) {
    for (auto* images : {&state.images, &state.searchedCopies})
        for (PageImage& image : *images)
            image.source = {};
}

std::optional<SerpState> withoutSources(std::optional<SerpState> state) {
    if (state)
        dropSources(*state);
    return state;
}

struct Delivered {
    SerpState state;
    bool unreadable = false;
    bool operator==(const Delivered&) const = default;
};

template <typename Parse> Delivered collect(Parse parse, std::string_view page) {
    Delivered delivered;
    SerpState& state = delivered.state;
    const auto read = parse(
        page, lovidar::PageSinks{
                  [&](PageImage image) { state.images.push_back(std::move(image)); },
                  [&](std::string address) { state.rejected.push_back(std::move(address)); },
                  [&](PageImage image) { state.searchedCopies.push_back(std::move(image)); }});
    if constexpr (std::is_same_v<decltype(read), const bool>) {
        delivered.unreadable = read;
    } else {
        delivered.unreadable = read.stateUnreadableAt.has_value();
    }
    dropSources(state);
    return delivered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool asPage = data[0] & 1u;
    const std::string_view opening = kOpenings[(data[0] >> 1) & 7u];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (lovidar::decodeHtmlEntities(rest) != lovidar::reference::decodeHtmlEntities(rest)) {
        std::abort();
    }
    if (asPage) {
        // The text goes on inside an attribute: it may end it, add others, escape or not.
        const std::string page = std::string(kAttributes[(data[0] >> 4) & 1u]) +
                                 lovidar::testing::htmlEscape(std::string(opening)) +
                                 std::string(rest);
        if (collect(lovidar::parseSerpStatePage, page) !=
            collect(lovidar::reference::parseSerpStatePage, page)) {
            std::abort();
        }
    } else {
        const std::string json = std::string(opening) + std::string(rest);
        if (withoutSources(lovidar::readSerpState(json)) !=
            withoutSources(lovidar::reference::readSerpState(json))) {
            std::abort();
        }
    }
    return 0;
}
