// Where a result's picture was found, as the results page tells it: the title of the page
// that shows it, that page's address and its site.
#pragma once

#include <string>

namespace lovidar {

struct PictureSource {
    std::string title;  // UTF-8 on every system
    std::string page;   // like every address, in the tool's code page once the page is read
    std::string domain;

    bool operator==(const PictureSource&) const = default;
};

} // namespace lovidar
