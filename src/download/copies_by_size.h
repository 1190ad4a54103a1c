// Which copies of a result are worth fetching when pictures below a minimum size are not kept:
// what the results page says of their sizes decides before any byte is fetched.
#pragma once

#include <string>
#include <vector>

#include "lists/url_sizes.h"
#include "net/picture_header_size.h"

namespace lovidar {

// The result's address and its alternates, without those the page gave a size below
// `minimum`; the largest of those it gave a size that passes goes first, the others keep
// their order. Empty when every copy is known to be too small.
std::vector<std::string> copiesByMinimumSize(const std::string& address,
                                             const std::vector<std::string>& alternates,
                                             const UrlSizes& sizes, PictureSize minimum);

} // namespace lovidar
