// Image addresses of results pages in the current layout, where the page state is JSON in the
// HTML-escaped value of a "data-state" attribute.
#pragma once

#include "extract/results_parser.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lovidar {

struct SerpState {
    std::vector<PageImage> images;     // in the order the results are shown
    std::vector<std::string> rejected; // candidates that hold control bytes

    bool operator==(const SerpState&) const = default;
};

// Reads a page state; nullopt unless the text is JSON (nested no deeper than 512 levels) with
// an object at initialState.serpList.items that has an "entities" object.
// Results in the order of items.keys when that is an array (ids without an entity, repeated
// ids and ids that are not strings skipped), else the entities in page order. Candidates of a
// result, best first: viewerData.img_href, else origUrl; the copies in viewerData's "dups"
// and "preview" by area w x h from the largest (equal areas keep their order, copies without
// a usable size last); the thumbnail "image", then viewerData.thumb.url. "//host/..." gets
// "https:" in front; empty, repeated and not http(s) candidates are dropped. The first
// candidate is the address, the others its alternates; a result without one gives nothing.
// Addresses stay as JSON decodes them (no percent-decoding).
std::optional<SerpState> readSerpState(std::string_view stateJson);

// The addresses alone; nothing when the text is no page state.
std::vector<std::string> serpStateAddresses(std::string_view stateJson);

// Delivers the results of the first "data-state" attribute, double- or single-quoted, whose
// entity-decoded value is a page state. Attributes whose raw value does not mention
// "serpList" are not parsed at all: a page carries other, possibly large, states.
void parseSerpStatePage(std::string_view pageText, const PageSinks& sinks);

} // namespace lovidar
