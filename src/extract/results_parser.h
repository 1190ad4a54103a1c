// Turns the text of a results page into the image addresses it carries, in page order.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lovidar {

// Receives each delivered image address, in text order: percent-decoded from result blocks,
// or as the page state holds it on pages of the current layout.
using AddressSink = std::function<void(std::string address)>;

void parseResultsPage(std::string_view pageText, const AddressSink& deliver);

} // namespace lovidar
