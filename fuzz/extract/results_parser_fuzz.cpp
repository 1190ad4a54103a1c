// Fuzzes the results page parser: on pages with result blocks, the delivered addresses are
// exactly the decoded values a plain marker search finds, in text order, those with control
// bytes told apart, and no raw value holds its end marker.
#include "extract/percent_decode.h"
#include "extract/results_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Found {
    bool anyBlock = false;
    std::vector<std::string_view> values;
};

Found searchMarkers(std::string_view page) {
    constexpr std::string_view blockStart = R"(data-bem='{"serp-item":)";
    constexpr std::string_view valueStart = R"("img_href":")";
    Found found;
    std::size_t a = page.find(blockStart);
    while (a != std::string_view::npos) {
        const std::size_t b = page.find('\'', a + blockStart.size());
        if (b == std::string_view::npos) {
            break;
        }
        found.anyBlock = true;
        const std::string_view block = page.substr(a, b + 1 - a);
        std::size_t c = block.find(valueStart);
        while (c != std::string_view::npos) {
            const std::size_t d = block.find('"', c + valueStart.size());
            if (d == std::string_view::npos) {
                break;
            }
            found.values.push_back(block.substr(c + valueStart.size(), d - c - valueStart.size()));
            c = block.find(valueStart, d + 1);
        }
        a = page.find(blockStart, b + 1);
    }
    return found;
}

bool hasControlByte(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    // Both kinds in one sequence, in the order they come.
    std::vector<std::pair<bool, std::string>> delivered;
    lovidar::parseResultsPage(
        page, lovidar::PageSinks{
                  [&](lovidar::PageImage image) {
                      if (!image.alternates.empty()) {
                          std::abort();
                      }
                      delivered.emplace_back(true, std::move(image.address));
                  },
                  [&](std::string address) { delivered.emplace_back(false, std::move(address)); }});

    const Found found = searchMarkers(page);
    if (!found.anyBlock) {
        return 0; // the page is read by the other layout's rules
    }
    if (delivered.size() != found.values.size()) {
        std::abort();
    }
    const char* previousEnd = page.data();
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        const std::string_view raw = found.values[i];
        if (raw.find('"') != std::string_view::npos || raw.data() < previousEnd) {
            std::abort();
        }
        previousEnd = raw.data() + raw.size();
        const std::string decoded = lovidar::percentDecode(raw);
        if (delivered[i].second != decoded || delivered[i].first == hasControlByte(decoded)) {
            std::abort();
        }
    }
    return 0;
}
