// The command line of lovidar-cli: its options, read into one value, with the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lists/picture_hashes.h"
#include "net/picture_header_size.h"
#include "net/transfer_limits.h"

namespace lovidar {

struct CliOptions {
    // The results page address: ADDRESS as given, or built from --query, --like or --same,
    // with the filters set. None (a page file without ADDRESS): the search address field's
    // first template (with the filters set); with a picture file: set once it is sent.
    std::optional<std::string> address;
    // --like PATH, --same PATH: the picture file sent to the service for a search by it.
    std::optional<std::string> pictureFile;
    // The service's scheme and host: --service, or the build's.
    std::string service;
    // --same: the page's copies of the searched picture are handed out, not its results.
    bool samePicture = false;
    // Query parameters the filters set, in the order given: (name, value before encoding).
    std::vector<std::pair<std::string, std::string>> filters;
    std::string folder;
    std::optional<std::string> pageFile; // "-": standard input
    std::optional<std::string> cookies;  // a cookies file for the results-page fetch
    int jobs = 5;                        // --jobs: download slots
    std::optional<PictureSize> minSize;  // --min-size
    bool onlyUrls = false;
    bool keepNames = false;
    std::string prefix;
    int digits = 2;
    std::int64_t first = 1;
    std::optional<int> pages;                               // --pages as given
    std::optional<long long> limit;                         // --limit
    std::optional<UniqueMode> unique;                       // --unique, --unique=near
    bool metadata = false;                                  // --metadata
    std::uint64_t maxBytes = TransferLimits{}.maxFileBytes; // --max-bytes
    bool quiet = false;
    bool help = false;
    bool version = false;

    // How many results pages the run may handle: --pages, else one, or no bound with --limit
    // (from a page file, and with --same, there is only the one page).
    int pageCap() const;
    // Whether --limit counts the pictures kept in the folder rather than those handed out.
    bool limitCountsKept() const { return minSize.has_value() || unique; }
    // The address to start from: `address`, or else `firstTemplate`, with the filters set.
    std::string resultsAddress(const std::string& firstTemplate) const;
};

struct CliParse {
    std::optional<CliOptions> options;
    std::string error; // set when options is empty
};

CliParse parseCliOptions(const std::vector<std::string>& args); // args without the program name

} // namespace lovidar
