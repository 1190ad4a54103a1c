// Fuzzes the current layout's page state: arbitrary text after one of a few openings of a
// state, read directly and through a page that carries it in a "data-state" attribute behind
// other states, escaped (both roads must agree) or raw (arbitrary character references).
// Every candidate is an http(s) address without control bytes, none twice in one result, and
// a result has at most its 64 largest copies besides its original and thumbnails (each maybe
// in two spellings); no copy of the searched picture is given twice.
#include "extract/results_parser.h"
#include "extract/serp_state.h"
#include "extract/serp_state_fixture.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lovidar::PageImage;
using lovidar::SerpState;

// The first byte's bits 1-3 pick the opening: the old seeds start after the first.
constexpr std::array<std::string_view, 8> kOpenings{
    R"({"location":"/images/search/)",
    R"({"initialState":{"serpList":{"items":{"entities":{"1":{"viewerData":)",
    R"({"initialState":{"serpList":{"items":)",
    "",
    R"({"initialState":{"serpList":{"items":{"entities":{}}},"cbirSimilar":{"thumbs":[)",
    R"({"initialState":{"serpList":{"items":{"entities":{}}},"cbirSites":{"sites":[)",
    R"({"initialState":{"serpList":{"items":{"entities":{}}},"cbirOtherSizes":{"items":)",
    R"({"initialState":{"serpList":{"items":{"entities":{"1":{"viewerData":{"dups":[)",
};

constexpr std::size_t kMostCandidates = 2 * (64 + 3);

void checkCandidate(const std::string& address) {
    std::string scheme = address.substr(0, 8);
    for (char& c : scheme) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if ((!scheme.starts_with("http://") && scheme != "https://") ||
        lovidar::holdsControlBytes(address)) {
        std::abort();
    }
}

void checkImage(const PageImage& image) {
    std::set<std::string> seen{image.address};
    checkCandidate(image.address);
    for (const std::string& alternate : image.alternates) {
        checkCandidate(alternate);
        if (!seen.insert(alternate).second) {
            std::abort();
        }
    }
    if (seen.size() > kMostCandidates) {
        std::abort();
    }
}

void checkState(const SerpState& state) {
    for (const PageImage& image : state.images) {
        checkImage(image);
    }
    std::set<std::string> copies;
    for (const PageImage& image : state.searchedCopies) {
        checkImage(image);
        if (!copies.insert(image.address).second) {
            std::abort();
        }
    }
    for (const std::string& address : state.rejected) {
        if (!lovidar::holdsControlBytes(address)) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool raw = data[0] & 1u;
    const std::string_view opening = kOpenings[(data[0] >> 1) & 7u];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string json = std::string(opening) + std::string(rest);

    const std::optional<SerpState> direct = lovidar::readSerpState(json);
    if (direct) {
        checkState(*direct);
    }

    const std::string page = raw ? lovidar::testing::todayPage("") + "<div data-state=\"" +
                                       lovidar::testing::htmlEscape(std::string(opening)) +
                                       std::string(rest) + "\"></div>"
                                 : lovidar::testing::todayPage(json);
    SerpState delivered;
    lovidar::parseResultsPage(
        page,
        lovidar::PageSinks{[&](PageImage image) { delivered.images.push_back(image); },
                           [&](std::string address) { delivered.rejected.push_back(address); },
                           [&](PageImage image) { delivered.searchedCopies.push_back(image); }});
    // Raw, the text may hold result blocks of the old layout, whose addresses need not be web
    // addresses; no address holds control bytes either way.
    for (const auto* list : {&delivered.images, &delivered.searchedCopies}) {
        for (const PageImage& image : *list) {
            if (lovidar::holdsControlBytes(image.address)) {
                std::abort();
            }
        }
    }
    for (const std::string& address : delivered.rejected) {
        if (!lovidar::holdsControlBytes(address)) {
            std::abort();
        }
    }
    // Escaped, the text cannot hold a result block or end its attribute, and the other states
    // give nothing: the state is what counts, when its text names "serpList" as it stands.
    if (!raw) {
        const bool found = direct && json.find("serpList") != std::string::npos;
        if (delivered != (found ? *direct : SerpState{})) {
            std::abort();
        }
    }
    return 0;
}
