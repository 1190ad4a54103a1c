// Fuzzes AddressNameSplitter::split: the parts hold no "/", "?" or "#" and come from the last
// segment of the address's path.
#include "naming/address_name_splitter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view given(reinterpret_cast<const char*>(data), size);
    // The query and the fragment are no part of the path.
    const std::string_view address = given.substr(0, given.find_first_of("?#"));
    lovidar::AddressNameSplitter splitter;
    splitter.split("https://host/previous.part");
    const bool split = splitter.split(given);
    if (split != !given.empty())
        std::abort();
    if (!split) {
        if (splitter.name() != "previous" || splitter.ext() != "part")
            std::abort();
        return 0;
    }
    const std::string& name = splitter.name();
    const std::string& ext = splitter.ext();
    if (name.find('/') != std::string::npos || ext.find('/') != std::string::npos)
        std::abort();
    if (ext.find('.') != std::string::npos)
        std::abort();
    if ((name + ext).find_first_of("?#") != std::string::npos)
        std::abort();
    // The address ends with the last segment, which is name, then "." and ext when it has a dot.
    const bool dotted = !ext.empty() || address.ends_with(name + ".");
    const std::string segment = dotted ? name + "." + ext : name;
    if (!address.ends_with(segment))
        std::abort();
    const std::size_t before = address.size() - segment.size();
    const char separator = address.find('/') != std::string_view::npos ? '/' : '\\';
    if (before > 0 && address[before - 1] != separator)
        std::abort();
    if (segment.find(separator) != std::string::npos)
        std::abort();
    return 0;
}
