// Results-page addresses built from search words or from a picture to match, and the
// service's filters set as parameters of an address.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lovidar {

// Every byte outside the unreserved set (letters, digits, "-", ".", "_", "~") becomes %XX
// with capital hex digits; a space is %20.
std::string percentEncode(std::string_view bytes);

// Whether `base` is a scheme (http or https, any case) and a host, with an optional port (a
// number) and "/" after it, and nothing else; such a base, less its trailing "/", is what the
// builders take.
std::optional<std::string> serviceBase(std::string_view base);

// The text search for `words` (UTF-8): BASE/images/search?p=0&text=<words encoded>.
std::string textSearchAddress(std::string_view base, std::string_view words);

// The search by the picture at `pictureAddress`, whose landing page shows pictures like it
// and the copies of it found on other sites: BASE/images/search?p=0&rpt=imageview&url=<address
// encoded>.
std::string pictureSearchAddress(std::string_view base, std::string_view pictureAddress);

// The address with the query parameter `name` set to `value` (encoded here): the first
// parameter of that name takes the value and later ones are dropped; without one, the
// parameter is added at the end of the query. A "#" part stays last.
std::string withParameter(std::string_view address, std::string_view name, std::string_view value);

// A filter of the service as the command line offers it.
struct SearchFilter {
    std::string_view option;              // "--size"
    std::string_view parameter;           // "isize"
    std::vector<std::string_view> values; // the allowed values; empty: any text (a host)
};

const std::vector<SearchFilter>& searchFilters();
const SearchFilter* findSearchFilter(std::string_view option);

} // namespace lovidar
