// Fuzzes the current layout's page state: arbitrary text after the state's opening, read
// directly and through a page that carries it in a "data-state" attribute, escaped (both
// roads must agree) or raw (arbitrary character references).
#include "extract/results_parser.h"
#include "extract/serp_state.h"
#include "extract/serp_state_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool raw = data[0] & 1u;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string json = R"({"location":"/images/search/)" + std::string(rest);

    const std::vector<std::string> direct = lovidar::serpStateAddresses(json);
    for (const std::string& address : direct) {
        if (address.empty()) {
            std::abort();
        }
    }

    const std::string page =
        "<div data-state=\"" +
        (raw ? "{&quot;location&quot;:&quot;/images/search/" + std::string(rest)
             : lovidar::testing::htmlEscape(json)) +
        "\"></div>";
    std::vector<std::string> delivered;
    lovidar::parseResultsPage(
        page, [&](std::string address) { delivered.push_back(std::move(address)); });
    // Escaped, the text cannot hold a result block's apostrophe, so the state is what counts.
    if (!raw && delivered != direct) {
        std::abort();
    }
    return 0;
}
