// Reading the page state JSON of the current results page layout: the pictures of a state,
// read by the state reader, delivered in the order the page shows them.
#include "extract/serp_state.h"

#include "extract/attribute_search.h"
#include "extract/html_entities.h"
#include "extract/marker_search.h"
#include "extract/percent_decode.h"
#include "extract/picture_candidates.h"
#include "extract/state_reader.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace lovidar {

namespace {

using namespace serp;

constexpr auto npos = std::string_view::npos;

void deliverResult(const Entity& entity, const PageSinks& sinks) {
    // The largest copies of both lists, dups first where areas are equal.
    std::vector<Copy> copies(entity.dups.copies().size() + entity.preview.copies().size());
    const auto larger = [](const Copy& a, const Copy& b) {
        return areaOf(a.w, a.h) > areaOf(b.w, b.h);
    };
    std::merge(entity.dups.copies().begin(), entity.dups.copies().end(),
               entity.preview.copies().begin(), entity.preview.copies().end(), copies.begin(),
               larger);
    copies.resize(std::min(copies.size(), kCopiesReadPerResult));

    Candidates candidates(copies.size() + 3);
    candidates.offer(entity.imgHref.empty() ? entity.origUrl : entity.imgHref);
    std::string buffer;
    for (const Copy& copy : copies) {
        candidates.offer(JsonScanner::decodeString(copy.rawUrl, buffer), copy.w, copy.h);
    }
    candidates.offer(entity.image);
    candidates.offer(entity.thumbUrl);
    if (std::optional<PageImage> image = candidates.take(sinks)) {
        image->source = entity.snippet.orElse(entity.entitySnippet).text();
        sinks.image(std::move(*image));
    }
}

void deliverEntities(const Items& items, const PageSinks& sinks) {
    if (!items.keysIsArray) {
        for (const Entity& entity : items.entities) {
            if (entity.isObject) {
                deliverResult(entity, sinks);
            }
        }
        return;
    }
    std::vector<bool> given(items.entities.size(), false);
    for (const std::string_view id : items.keys) {
        const std::optional<std::size_t> place = items.ids.find(id);
        if (!place || given[*place]) {
            continue;
        }
        given[*place] = true;
        if (items.entities[*place].isObject) {
            deliverResult(items.entities[*place], sinks);
        }
    }
}

// A search by picture: each similar picture's original, its thumbnail as the next copy.
void deliverSimilar(const State& state, const PageSinks& sinks) {
    for (const SimilarThumb& thumb : state.similar) {
        Candidates candidates(2);
        candidates.offer(queryParameter(thumb.linkUrl, "img_url"));
        candidates.offer(thumb.imageUrl);
        if (std::optional<PageImage> image = candidates.take(sinks)) {
            image->source = thumb.source.text();
            sinks.image(std::move(*image));
        }
    }
}

// The copies of the searched picture, the largest first, each address once, and after all of
// them the service's thumbnails of the site copies: a copy that answers nothing must not end
// in a thumbnail while a larger copy is still to be tried.
void deliverSearchedCopies(const State& state, const PageSinks& sinks) {
    std::vector<const SearchedCopy*> all;
    for (const auto* list :
         {&state.sites, &state.sitesList, &state.largeDups, &state.mediumDups, &state.smallDups}) {
        for (const SearchedCopy& copy : *list) {
            all.push_back(&copy);
        }
    }
    sortByArea(all, [](const SearchedCopy* copy) { return areaOf(copy->w, copy->h); });
    std::unordered_set<std::string> given;
    const auto deliver = [&](const SearchedCopy& copy, std::string_view address, const Size& w,
                             const Size& h) {
        Candidates candidates(1);
        candidates.offer(address, w, h);
        std::optional<PageImage> image = candidates.take(sinks);
        if (image && given.insert(image->address).second) {
            image->source = copy.source.text();
            sinks.searchedCopy(std::move(*image));
        }
    };
    for (const SearchedCopy* copy : all) {
        deliver(*copy, copy->url, copy->w, copy->h);
    }
    for (const SearchedCopy* copy : all) {
        deliver(*copy, copy->thumbUrl, {}, {});
    }
}

// The results are the list's entities; a search by picture leaves the list empty and shows
// the similar pictures beside it.
void deliverState(const State& state, const PageSinks& sinks) {
    if (sinks.image) {
        if (state.items.entities.empty()) {
            deliverSimilar(state, sinks);
        } else {
            deliverEntities(state.items, sinks);
        }
    }
    if (sinks.searchedCopy) {
        deliverSearchedCopies(state, sinks);
    }
}

} // namespace

std::optional<SerpState> readSerpState(std::string_view stateJson) {
    std::optional<State> read = StateReader(stateJson).read();
    if (!read) {
        return std::nullopt;
    }
    SerpState state;
    deliverState(*read,
                 {[&state](PageImage image) { state.images.push_back(std::move(image)); },
                  [&state](std::string address) { state.rejected.push_back(std::move(address)); },
                  [&state](PageImage image) { state.searchedCopies.push_back(std::move(image)); }});
    return state;
}

std::vector<std::string> serpStateAddresses(std::string_view stateJson) {
    std::vector<std::string> addresses;
    if (std::optional<SerpState> state = readSerpState(stateJson)) {
        for (PageImage& image : state->images) {
            addresses.push_back(std::move(image.address));
        }
    }
    return addresses;
}

PageRead parseSerpStatePage(std::string_view pageText, const PageSinks& sinks) {
    static const AttributeSearch attribute("data-state");
    static const MarkerSearch stateMark("serpList");
    PageRead page;
    for (AttributeSearch::Value value = attribute.next(pageText, 0); value.start != npos;
         value = attribute.next(pageText, value.end + 1)) {
        const std::string_view raw = pageText.substr(value.start, value.end - value.start);
        if (stateMark.find(raw, 0) == npos) {
            continue;
        }
        // Read as it stands, references decoded on the way; only a value that fails so is
        // decoded whole and read again, to tell where it stops being JSON.
        StateReader direct(raw, JsonScanner::Form::HtmlAttribute);
        if (const std::optional<State> state = direct.read()) {
            deliverState(*state, sinks);
            return page;
        }
        if (!direct.unreadableAt()) {
            continue;
        }
        const std::string json = decodeHtmlEntities(raw);
        StateReader reader(json);
        if (const std::optional<State> state = reader.read()) {
            deliverState(*state, sinks);
            return page;
        }
        if (const std::optional<std::size_t> at = reader.unreadableAt();
            at && !page.stateUnreadableAt) {
            page.stateUnreadableAt = value.start + htmlEntitiesSourceOffset(raw, *at);
        }
    }
    return page;
}

} // namespace lovidar
