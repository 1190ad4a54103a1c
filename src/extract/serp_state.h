// Image addresses of results pages in the current layout, where the page state is JSON in the
// HTML-escaped value of a "data-state" attribute.
#pragma once

#include "extract/results_parser.h"

#include <string>
#include <string_view>
#include <vector>

namespace lovidar {

// The addresses in a page state, in page order: for each entry of
// initialState.serpList.items.entities its "origUrl" when that is a non-empty string, else the
// "url" of the largest image (w x h) among viewerData's "dups" and "preview". Nothing at all
// for text that is not JSON, of another shape, or nested deeper than any page state.
std::vector<std::string> serpStateAddresses(std::string_view stateJson);

// Finds the first "data-state" attribute whose decoded value is a search page state and
// delivers its addresses, as they are (they are not percent-decoded).
void parseSerpStatePage(std::string_view pageText, const AddressSink& deliver);

} // namespace lovidar
