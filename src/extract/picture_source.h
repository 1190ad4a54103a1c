// Where a result's picture was found, as the results page tells it: the title of the page
// that shows it, that page's address and its site.
#pragma once

#include <string>

namespace lovidar {

struct PictureSource {
    std::string title;
    std::string page;
    std::string domain;

    bool operator==(const PictureSource&) const = default;
};

} // namespace lovidar
