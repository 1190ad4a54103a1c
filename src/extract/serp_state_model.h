// What the reader of a page state keeps of it: the results with their copies, the similar
// pictures and the copies of the searched one, and the order of copies by area.
#pragma once

#include "extract/id_index.h"
#include "extract/picture_source.h"
#include "extract/text_arena.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lovidar::serp {

// A size is usable when it is a positive finite number, also when written as a string.
using Size = std::optional<double>;

inline Size usableSize(double value) {
    return std::isfinite(value) && value > 0 ? Size(value) : std::nullopt;
}

inline Size sizeFromText(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? usableSize(value)
                                                                    : std::nullopt;
}

// Unknown sizes count as smaller than any other.
inline double areaOf(const Size& w, const Size& h) {
    return w && h ? *w * *h : -1.0;
}

// Sorts by area from the largest; equal areas keep their order. A list has a handful of
// entries, sorted in place; a long one still takes n log n.
template <typename T, typename Area> void sortByArea(std::vector<T>& list, Area area) {
    const auto larger = [&](const T& a, const T& b) { return area(a) > area(b); };
    constexpr std::size_t kFew = 16;
    if (list.size() <= kFew) {
        for (auto at = list.begin(); at != list.end(); ++at) {
            std::rotate(std::upper_bound(list.begin(), at, *at, larger), at, at + 1);
        }
    } else {
        std::stable_sort(list.begin(), list.end(), larger);
    }
}

// Texts of a state are views into its JSON text, or into State::decoded when they held
// escapes or references.

// A copy of a result's picture in viewerData's "dups" or "preview". Its address is kept as
// the JSON text has it and decoded only when it is among the copies offered.
struct Copy {
    std::string_view rawUrl;
    Size w, h;
};

// How many copies of its picture a result keeps while the state is read: a state may give
// one a million.
constexpr std::size_t kCopiesReadPerResult = 64;

// The largest copies of one list, in the order the result offers them: by area from the
// largest, equal areas in list order. Memory stays bounded however long the list is.
class BestCopies {
public:
    void clear() { m_copies.clear(); }
    void add(const Copy& copy) {
        m_copies.push_back(copy);
        if (m_copies.size() == 2 * kCopiesReadPerResult) {
            finish();
        }
    }
    // Sorts and cuts to kCopiesReadPerResult; called when the list has been read.
    void finish() {
        sortByArea(m_copies, [](const Copy& copy) { return areaOf(copy.w, copy.h); });
        if (m_copies.size() > kCopiesReadPerResult) {
            m_copies.resize(kCopiesReadPerResult);
        }
    }
    const std::vector<Copy>& copies() const { return m_copies; }

private:
    std::vector<Copy> m_copies;
};

// Where a picture was found: a page's title, address and site.
struct Source {
    std::string_view title, url, domain;

    PictureSource text() const {
        return {std::string(title), std::string(url), std::string(domain)};
    }
    // What this one leaves out, from `other`.
    Source orElse(const Source& other) const {
        return {title.empty() ? other.title : title, url.empty() ? other.url : url,
                domain.empty() ? other.domain : domain};
    }
};

struct Entity {
    bool isObject = false;
    std::string_view imgHref, origUrl, image, thumbUrl;
    BestCopies dups, preview;
    Source snippet;       // viewerData.snippet
    Source entitySnippet; // the entity's own snippet, where viewerData has none
};

// A picture like the searched one (cbirSimilar.thumbs): its thumbnail, and the link to the
// service's viewer whose "img_url" parameter is the original.
struct SimilarThumb {
    std::string_view imageUrl, linkUrl;
    Source source;
};

// A copy of the searched picture itself: found on another site (with its thumbnail there), or
// in another size.
struct SearchedCopy {
    std::string_view url, thumbUrl;
    Size w, h;
    Source source; // a site's own
};

// initialState.serpList.items as far as the results need it.
struct Items {
    bool entitiesIsObject = false;
    bool keysIsArray = false;
    std::vector<std::string_view> keys;
    std::vector<Entity> entities; // by place
    IdIndex ids;
};

// What initialState holds of the pictures: the results list, and on a search by picture the
// similar pictures and the copies of the searched one beside it.
struct State {
    Items items;
    std::vector<SimilarThumb> similar;                          // cbirSimilar.thumbs
    std::vector<SearchedCopy> sites, sitesList;                 // cbirSites, cbirSitesList
    std::vector<SearchedCopy> largeDups, mediumDups, smallDups; // cbirOtherSizes.items
    TextArena decoded;
};

} // namespace lovidar::serp
