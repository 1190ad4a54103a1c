// The command line of lovidar-cli: its options, read into one value, with the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lovidar {

struct CliOptions {
    std::optional<std::string> address; // none: the search address field's first template
    std::string folder;
    std::optional<std::string> pageFile; // "-": standard input
    bool onlyUrls = false;
    bool keepNames = false;
    std::string prefix;
    int digits = 2;
    std::int64_t first = 1;
    int pages = 1;
    bool quiet = false;
    bool help = false;
};

struct CliParse {
    std::optional<CliOptions> options;
    std::string error;     // set when options is empty
    bool showUsage = true; // whether the usage text follows the error
};

CliParse parseCliOptions(const std::vector<std::string>& args); // args without the program name

extern const char* const kCliUsage;

} // namespace lovidar
