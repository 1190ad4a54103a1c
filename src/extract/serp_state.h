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
    std::vector<PageImage> images; // the results, in the order they are shown
    // On a search by picture: the copies of the searched picture itself, found on other sites
    // or in other sizes, the largest first.
    std::vector<PageImage> searchedCopies;
    std::vector<std::string> rejected; // candidates that hold control bytes

    bool operator==(const SerpState&) const = default;
};

// Reads a page state; nullopt unless the text is JSON with an object at
// initialState.serpList.items that has an "entities" object. The JSON is read as browsers
// read it: a lone surrogate escape stands for U+FFFD, a number beyond a double's range is
// infinite (so no usable size), and nesting has no bound.
//
// Results: the entities, in the order of items.keys when that is an array (ids without an
// entity, repeated ids and ids that are not strings skipped), else in page order. Candidates
// of a result, best first: viewerData.img_href, else origUrl; the copies in viewerData's
// "dups" and "preview" by area w x h from the largest (equal areas keep their order, copies
// without a usable size last), at most 64 of them; the thumbnail "image", then
// viewerData.thumb.url.
// A search by picture leaves the entities empty: its results are then the similar pictures
// of initialState.cbirSimilar.thumbs in page order, each the "img_url" parameter of its
// "linkUrl" (percent-decoded), then its "imageUrl".
// The copies of the searched picture: cbirSites.sites and cbirSitesList.sites (originalImage,
// then its thumb) and cbirOtherSizes.items' large_dups, medium_dups and small_dups (url), by
// area from the largest (originalImage's width x height, or w x h), each address once.
//
// Where each picture was found (title, page address, site): an entity's viewerData.snippet
// {title, url, domain}, what it lacks from the entity's own snippet; a similar picture's or a
// site's own title, url and domain.
//
// Every candidate: "//host/..." gets "https:" in front; one holding "&amp;" is offered as a
// browser reads it ("&"), then as it stands; empty, repeated and not http(s) candidates are
// dropped. The first candidate is the address, the others its alternates; a result without
// one gives nothing. Addresses stay as JSON decodes them (no percent-decoding).
std::optional<SerpState> readSerpState(std::string_view stateJson);

// The results' addresses alone; nothing when the text is no page state.
std::vector<std::string> serpStateAddresses(std::string_view stateJson);

// Delivers the pictures of the first "data-state" attribute, double- or single-quoted, whose
// entity-decoded value is a page state: the results to `sinks.image`, the copies of the
// searched picture to `sinks.searchedCopy`, each only when that sink is set. Attributes
// whose raw value does not mention "serpList" are not parsed at all: a page carries other,
// possibly large, states. Tells where the first such value that was no JSON broke off.
PageRead parseSerpStatePage(std::string_view pageText, const PageSinks& sinks);

} // namespace lovidar
