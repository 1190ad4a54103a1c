// Turns the text of a results page into the image addresses it carries, in page order.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lovidar {

// Receives each delivered (percent-decoded) image address, in text order.
using AddressSink = std::function<void(std::string address)>;

void parseResultsPage(std::string_view pageText, const AddressSink& deliver);

} // namespace lovidar
