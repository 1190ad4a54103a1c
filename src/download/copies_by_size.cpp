// Copies dropped and ordered by the sizes their results page gave them.
#include "download/copies_by_size.h"

#include <algorithm>

namespace lovidar {

std::vector<std::string> copiesByMinimumSize(const std::string& address,
                                             const std::vector<std::string>& alternates,
                                             const UrlSizes& sizes, PictureSize minimum) {
    std::vector<std::string> copies;
    copies.reserve(alternates.size() + 1);
    // Below any real area, so it also tells at the end whether a copy with a known size was kept.
    double largestArea = -1;
    std::size_t largest = 0;
    const auto consider = [&](const std::string& copy) {
        const std::optional<ListedSize> size = sizes.at(copy);
        // A copy of unknown size stays, as only its download can show whether it is too small.
        if (size && (size->width < minimum.width || size->height < minimum.height))
            return;
        // Strictly greater, so of equal areas the earlier copy wins.
        if (size && size->width * size->height > largestArea) {
            largestArea = size->width * size->height;
            // Taken before the push, this is the index the copy is about to get.
            largest = copies.size();
        }
        copies.push_back(copy);
    };
    consider(address);
    for (const std::string& alternate : alternates)
        consider(alternate);
    // Moves one copy to the front without reordering the rest: A, B, C with largest 2 becomes C,
    // A, B.
    if (largestArea >= 0)
        std::rotate(copies.begin(), copies.begin() + static_cast<std::ptrdiff_t>(largest),
                    copies.begin() + static_cast<std::ptrdiff_t>(largest) + 1);
    return copies;
}

} // namespace lovidar
