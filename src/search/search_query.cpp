// Building results-page addresses and setting their filter parameters.
#include "search/search_query.h"

#include "text/ascii_case.h"

#include <algorithm>
#include <string>

namespace lovidar {

namespace {

bool unreserved(unsigned char byte) {
    // Plain ASCII ranges: the classification functions follow the locale, which a Latin-1
    // locale would widen to letters above 127.
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The port after a host ("h:8080", "[::1]:8080"), when there is one, is a number a port can be.
bool portIsNumber(std::string_view host) {
    // The search for the port's colon starts at the closing bracket, so the colons inside an IPv6
    // address are passed over: in "[::1]:8080" the bracket is at 4, the colon at 5 and the port is
    // "8080". A bracket that is never closed is refused.
    const std::size_t close = host.starts_with('[') ? host.find(']') : 0;
    if (close == std::string_view::npos)
        return false;
    const std::size_t colon = host.find(':', close);
    if (colon == std::string_view::npos)
        return true;
    const std::string_view port = host.substr(colon + 1);
    // The length and digit tests come first so that std::stoi can neither throw nor overflow: at
    // most it sees 99999, which the last test refuses.
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(std::string(port)) <= 65535;
}

// Ends in "&" so that callers append their parameter directly, and so that the page number has the
// "&" after it that the page stepper looks for.
std::string searchPath(std::string_view base) {
    return std::string(base) + "/images/search?p=0&";
}

} // namespace

// Works byte by byte, so UTF-8 text gives one escape per byte: the two bytes D1 8F become
// "%D1%8F". A space becomes "%20", not "+".
std::string percentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, a byte above 127 would be negative and index outside kHex after
        // the shift.
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> serviceBase(std::string_view base) {
    std::size_t schemeLength = 0;
    if (startsWithNoCase(base, "http://"))
        schemeLength = 7;
    else if (startsWithNoCase(base, "https://"))
        schemeLength = 8;
    else
        return std::nullopt;
    std::string_view host = base.substr(schemeLength);
    // One slash only: a second one stays in `host` and is refused below.
    if (host.ends_with('/'))
        host.remove_suffix(1);
    // A path, query, fragment or user part would put the search path in the wrong place.
    const bool plainHost = !host.empty() &&
                           host.find_first_of("/?#@\\") == std::string_view::npos &&
                           std::none_of(host.begin(), host.end(), [](char c) {
                               // Unsigned, so that bytes above 127 in a host name do not compare
                               // as below 0x20 and get refused as control characters.
                               const auto byte = static_cast<unsigned char>(c);
                               return byte <= 0x20 || byte == 0x7F;
                           });
    // The order matters: an empty host already fails plainHost, so front() is never called on it.
    if (!plainHost || host.front() == ':' || !portIsNumber(host))
        return std::nullopt;
    return std::string(base.substr(0, schemeLength + host.size()));
}

std::string textSearchAddress(std::string_view base, std::string_view words) {
    return searchPath(base) + "text=" + percentEncode(words);
}

std::string pictureSearchAddress(std::string_view base, std::string_view pictureAddress) {
    return searchPath(base) + "rpt=imageview&url=" + percentEncode(pictureAddress);
}

// The first parameter of that name takes the new value in its place, later ones of the same name
// are dropped, and a missing one is added at the end, before any fragment: setting type to photo
// turns "?p=0&type=a&type=b#x" into "?p=0&type=photo#x".
std::string withParameter(std::string_view address, std::string_view name, std::string_view value) {
    const std::string parameter = std::string(name) + "=" + percentEncode(value);
    const std::size_t hash = std::min(address.find('#'), address.size());
    const std::string_view fragment = address.substr(hash);
    const std::string_view beforeHash = address.substr(0, hash);
    const std::size_t question = beforeHash.find('?');
    if (question == std::string_view::npos)
        return std::string(beforeHash) + "?" + parameter + std::string(fragment);

    // Other parameters, empty ones included, stay as they are: a trailing "&" is what lets
    // the page number before it be stepped.
    const std::string_view query = beforeHash.substr(question + 1);
    std::vector<std::string_view> parts;
    // The `<=` keeps the empty part after a trailing "&": "p=0&" has size 4, the second round
    // starts at 4, and the parts are "p=0" and "".
    for (std::size_t start = 0; !query.empty() && start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        parts.push_back(query.substr(start, end - start));
        start = end + 1;
    }
    std::string out(beforeHash.substr(0, question + 1));
    bool set = false;
    bool firstPart = true;
    for (std::string_view part : parts) {
        const std::string_view key = part.substr(0, std::min(part.find('='), part.size()));
        if (key == name && set)
            continue;
        // A flag rather than a look at the end of `out`, because a leading empty part writes
        // nothing yet still needs its "&" before the next part.
        if (!firstPart)
            out += '&';
        firstPart = false;
        if (key == name) {
            out += parameter;
            set = true;
        } else {
            out += part;
        }
    }
    if (!set) {
        // An empty query or a trailing "&" already separates: "?p=0&" becomes "?p=0&type=photo",
        // without a doubled "&".
        if (out.back() != '?' && out.back() != '&')
            out += '&';
        out += parameter;
    }
    return out + std::string(fragment);
}

const std::vector<SearchFilter>& searchFilters() {
    // Built once, on the first call, and constant from then on, so the pointers findSearchFilter()
    // gives into it stay valid.
    static const std::vector<SearchFilter> filters{
        {"--size", "isize", {"large", "medium", "small", "wallpaper"}},
        {"--orient", "iorient", {"horizontal", "vertical", "square"}},
        {"--type", "type", {"photo", "clipart", "lineart", "face", "demotivator"}},
        {"--color",
         "icolor",
         {"color", "gray", "red", "orange", "yellow", "cyan", "green", "blue", "violet", "white",
          "black"}},
        {"--format", "itype", {"jpg", "png", "gifan"}},
        {"--site", "site", {}},
    };
    return filters;
}

const SearchFilter* findSearchFilter(std::string_view option) {
    for (const SearchFilter& filter : searchFilters())
        if (filter.option == option)
            return &filter;
    return nullptr;
}

} // namespace lovidar
