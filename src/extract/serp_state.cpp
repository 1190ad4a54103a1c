// Reading the page state JSON of the current results page layout: a reader on the JSON pull
// scanner keeps only what lies on the way to the pictures, in time proportional to the text.
#include "extract/serp_state.h"

#include "extract/attribute_search.h"
#include "extract/html_entities.h"
#include "extract/json_scanner.h"
#include "extract/marker_search.h"
#include "extract/percent_decode.h"
#include "extract/text_arena.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>

namespace lovidar {

namespace {

constexpr auto npos = std::string_view::npos;

// A size is usable when it is a positive finite number, also when written as a string.
using Size = std::optional<double>;

Size usableSize(double value) {
    return std::isfinite(value) && value > 0 ? Size(value) : std::nullopt;
}

Size sizeFromText(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? usableSize(value)
                                                                    : std::nullopt;
}

// Unknown sizes count as smaller than any other.
double areaOf(const Size& w, const Size& h) {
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
constexpr std::size_t kMostCopies = 64;

// The largest copies of one list, in the order the result offers them: by area from the
// largest, equal areas in list order. Memory stays bounded however long the list is.
class BestCopies {
public:
    void clear() { m_copies.clear(); }
    void add(const Copy& copy) {
        m_copies.push_back(copy);
        if (m_copies.size() == 2 * kMostCopies) {
            finish();
        }
    }
    // Sorts and cuts to kMostCopies; called when the list has been read.
    void finish() {
        sortByArea(m_copies, [](const Copy& copy) { return areaOf(copy.w, copy.h); });
        if (m_copies.size() > kMostCopies) {
            m_copies.resize(kMostCopies);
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

// Entity ids and their places in page order. Open addressing over one flat table: a state
// may carry a hundred thousand entities, and a map with a node per id misses the cache on
// nearly every look-up.
class IdIndex {
public:
    // The place of `id`: the one it already has, or the next free one (then `added`).
    std::pair<std::size_t, bool> insert(std::string_view id) {
        if (2 * (m_ids.size() + 1) > m_slots.size()) {
            grow();
        }
        const std::size_t hash = std::hash<std::string_view>{}(id);
        Slot& slot = m_slots[slotOf(id, hash)];
        if (slot.place != 0) {
            return {slot.place - 1, false};
        }
        m_ids.push_back(id);
        slot = {hash, m_ids.size()};
        return {slot.place - 1, true};
    }

    std::optional<std::size_t> find(std::string_view id) const {
        if (m_slots.empty()) {
            return std::nullopt;
        }
        const Slot& slot = m_slots[slotOf(id, std::hash<std::string_view>{}(id))];
        return slot.place != 0 ? std::optional(slot.place - 1) : std::nullopt;
    }

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t place = 0; // place + 1, 0 when free
    };

    // The slot that holds `id`, or the free one where it belongs; the table is never more
    // than half full, so there is one.
    std::size_t slotOf(std::string_view id, std::size_t hash) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.place == 0 || (slot.hash == hash && m_ids[slot.place - 1] == id)) {
                return i;
            }
        }
    }

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, 2 * m_slots.size()));
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.place != 0) {
                std::size_t i = slot.hash & mask;
                while (m_slots[i].place != 0) {
                    i = (i + 1) & mask;
                }
                m_slots[i] = slot;
            }
        }
    }

    std::vector<std::string_view> m_ids; // by place
    std::vector<Slot> m_slots;           // a power of two long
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

// Reads a state member by member, keeping only what lies on the way to the pictures and
// passing over everything else. Objects with a repeated member count as JSON objects do: the
// last value wins, and an entity keeps the place of its first appearance.
class StateReader {
public:
    explicit StateReader(std::string_view text, JsonScanner::Form form = JsonScanner::Form::Json)
        : m_json(text, form) {}

    // Nothing when the text is no JSON, or JSON of another shape.
    std::optional<State> read() {
        if (m_json.peek() == Kind::Object) {
            readRoot();
        } else {
            m_json.skipValue();
        }
        m_isJson = m_json.finish();
        if (!m_isJson || !m_state.items.entitiesIsObject) {
            return std::nullopt;
        }
        return std::move(m_state);
    }

    // After read(): where the text stopped being JSON, when it did.
    std::optional<std::size_t> unreadableAt() const {
        return m_isJson ? std::nullopt : std::optional(m_json.failedAt());
    }

private:
    using Kind = JsonScanner::Kind;

    // Calls `member` with each member name of the object that comes next; `member` reads the
    // value and answers true, or answers false to have it passed over.
    template <typename Member> void readObject(Member member) {
        for (bool more = m_json.enterObject(); more; more = m_json.nextMember()) {
            if (!member(m_json.key())) {
                m_json.skipValue();
            }
        }
    }

    // Calls `element` for each element of the array that comes next that is an object; the
    // others are passed over.
    template <typename Element> void readObjects(Element element) {
        for (bool more = m_json.enterArray(); more; more = m_json.nextElement()) {
            if (!readIf(Kind::Object, element)) {
                m_json.skipValue();
            }
        }
    }

    // Reads the value that comes next with `read` when it is of the kind asked for, and
    // passes over it otherwise.
    template <typename Read> bool readIf(Kind kind, Read read) {
        if (m_json.peek() != kind) {
            return false;
        }
        read();
        return true;
    }

    // A decoded text as a view that lasts as long as the state.
    std::string_view keep(std::string_view text) {
        return m_json.inText(text) ? text : m_state.decoded.keep(text);
    }

    bool readString(std::string_view& out) {
        out = {};
        return readIf(Kind::String, [&] { out = keep(m_json.readString(m_buffer)); });
    }

    bool readSize(Size& size) {
        size.reset();
        switch (m_json.peek()) {
        case Kind::Number:
            size = usableSize(m_json.readNumber());
            return true;
        case Kind::String:
            size = sizeFromText(m_json.readString(m_buffer));
            return true;
        default:
            return false;
        }
    }

    void readRoot() {
        readObject([this](std::string_view name) {
            if (name != "initialState") {
                return false;
            }
            m_state = State{};
            return readIf(Kind::Object, [this] { readInitialState(); });
        });
    }

    void readInitialState() {
        readObject([this](std::string_view name) {
            if (name == "serpList") {
                m_state.items = Items{};
                return readIf(Kind::Object, [this] { readSerpList(); });
            }
            if (name == "cbirSimilar") {
                m_state.similar.clear();
                return readIf(Kind::Object, [this] { readSimilar(); });
            }
            if (name == "cbirSites" || name == "cbirSitesList") {
                std::vector<SearchedCopy>& list =
                    name == "cbirSites" ? m_state.sites : m_state.sitesList;
                list.clear();
                return readIf(Kind::Object, [&] { readSites(list); });
            }
            if (name == "cbirOtherSizes") {
                m_state.largeDups.clear();
                m_state.mediumDups.clear();
                m_state.smallDups.clear();
                return readIf(Kind::Object, [this] { readOtherSizes(); });
            }
            return false;
        });
    }

    void readSerpList() {
        readObject([this](std::string_view name) {
            if (name != "items") {
                return false;
            }
            m_state.items = Items{};
            return readIf(Kind::Object, [this] { readItems(); });
        });
    }

    void readItems() {
        Items& items = m_state.items;
        readObject([&](std::string_view name) {
            if (name == "keys") {
                items.keys.clear();
                items.keysIsArray = m_json.peek() == Kind::Array;
                return readIf(Kind::Array, [&] { readKeys(); });
            }
            if (name == "entities") {
                items.entities.clear();
                items.ids = IdIndex{};
                items.entitiesIsObject = m_json.peek() == Kind::Object;
                return readIf(Kind::Object, [this] { readEntities(); });
            }
            return false;
        });
    }

    void readKeys() {
        for (bool more = m_json.enterArray(); more; more = m_json.nextElement()) {
            if (m_json.peek() == Kind::String) {
                m_state.items.keys.push_back(keep(m_json.readString(m_buffer)));
            } else {
                m_json.skipValue();
            }
        }
    }

    void readEntities() {
        Items& items = m_state.items;
        readObject([&](std::string_view id) {
            const auto [place, added] = items.ids.insert(keep(id));
            if (added) {
                items.entities.emplace_back();
            } else {
                items.entities[place] = Entity{};
            }
            Entity& entity = items.entities[place];
            return readIf(Kind::Object, [&] {
                entity.isObject = true;
                readEntity(entity);
            });
        });
    }

    void readEntity(Entity& entity) {
        readObject([&](std::string_view name) {
            if (name == "origUrl") {
                return readString(entity.origUrl);
            }
            if (name == "image") {
                return readString(entity.image);
            }
            if (name == "snippet") {
                entity.entitySnippet = {};
                return readIf(Kind::Object, [&] { readSource(entity.entitySnippet); });
            }
            if (name == "viewerData") {
                entity.imgHref = {};
                entity.thumbUrl = {};
                entity.dups.clear();
                entity.preview.clear();
                entity.snippet = {};
                return readIf(Kind::Object, [&] { readViewerData(entity); });
            }
            return false;
        });
    }

    void readViewerData(Entity& entity) {
        readObject([&](std::string_view name) {
            if (name == "img_href") {
                return readString(entity.imgHref);
            }
            if (name == "dups" || name == "preview") {
                BestCopies& copies = name == "dups" ? entity.dups : entity.preview;
                copies.clear();
                return readIf(Kind::Array, [&] {
                    readObjects([&] {
                        Copy copy;
                        readCopy(copy);
                        copies.add(copy);
                    });
                    copies.finish();
                });
            }
            if (name == "thumb") {
                entity.thumbUrl = {};
                return readIf(Kind::Object, [&] { readThumbUrl(entity.thumbUrl); });
            }
            if (name == "snippet") {
                entity.snippet = {};
                return readIf(Kind::Object, [&] { readSource(entity.snippet); });
            }
            return false;
        });
    }

    void readCopy(Copy& copy) {
        readObject([&](std::string_view name) {
            if (name == "url") {
                copy.rawUrl = {};
                return readIf(Kind::String, [&] { copy.rawUrl = m_json.readRawString(); });
            }
            if (name == "w" || name == "h") {
                return readSize(name == "w" ? copy.w : copy.h);
            }
            return false;
        });
    }

    // A member of an object that says where a picture was found: "title", "url", "domain".
    bool readSourceMember(std::string_view name, Source& source) {
        if (name == "title") {
            return readString(source.title);
        }
        if (name == "url") {
            return readString(source.url);
        }
        return name == "domain" && readString(source.domain);
    }

    void readSource(Source& source) {
        readObject([&](std::string_view member) { return readSourceMember(member, source); });
    }

    void readThumbUrl(std::string_view& url) {
        readObject([&](std::string_view name) { return name == "url" && readString(url); });
    }

    void readSimilar() {
        readObject([this](std::string_view name) {
            if (name != "thumbs") {
                return false;
            }
            m_state.similar.clear();
            return readIf(Kind::Array, [this] {
                readObjects([this] {
                    SimilarThumb thumb;
                    readObject([&](std::string_view member) {
                        if (member == "imageUrl") {
                            return readString(thumb.imageUrl);
                        }
                        if (member == "linkUrl") {
                            return readString(thumb.linkUrl);
                        }
                        return readSourceMember(member, thumb.source);
                    });
                    m_state.similar.push_back(thumb);
                });
            });
        });
    }

    // A picture's address and size, under the member names given.
    void readSizedPicture(SearchedCopy& copy, std::string_view width, std::string_view height) {
        readObject([&](std::string_view name) {
            if (name == "url") {
                return readString(copy.url);
            }
            if (name == width || name == height) {
                return readSize(name == width ? copy.w : copy.h);
            }
            return false;
        });
    }

    void readSites(std::vector<SearchedCopy>& list) {
        readObject([&](std::string_view name) {
            if (name != "sites") {
                return false;
            }
            list.clear();
            return readIf(Kind::Array, [&] {
                readObjects([&] {
                    SearchedCopy copy;
                    readObject([&](std::string_view member) {
                        if (member == "originalImage") {
                            copy.url = {};
                            copy.w.reset();
                            copy.h.reset();
                            return readIf(Kind::Object,
                                          [&] { readSizedPicture(copy, "width", "height"); });
                        }
                        if (member == "thumb") {
                            copy.thumbUrl = {};
                            return readIf(Kind::Object, [&] { readThumbUrl(copy.thumbUrl); });
                        }
                        return readSourceMember(member, copy.source);
                    });
                    list.push_back(copy);
                });
            });
        });
    }

    void readOtherSizes() {
        readObject([this](std::string_view name) {
            if (name != "items") {
                return false;
            }
            m_state.largeDups.clear();
            m_state.mediumDups.clear();
            m_state.smallDups.clear();
            return readIf(Kind::Object, [this] {
                readObject([this](std::string_view size) {
                    std::vector<SearchedCopy>* list = size == "large_dups"    ? &m_state.largeDups
                                                      : size == "medium_dups" ? &m_state.mediumDups
                                                      : size == "small_dups"  ? &m_state.smallDups
                                                                              : nullptr;
                    if (list == nullptr) {
                        return false;
                    }
                    list->clear();
                    return readIf(Kind::Array, [&] {
                        readObjects([&] {
                            SearchedCopy copy;
                            readSizedPicture(copy, "w", "h");
                            list->push_back(copy);
                        });
                    });
                });
            });
        });
    }

    JsonScanner m_json;
    State m_state;
    bool m_isJson = false;
    std::string m_buffer; // a string with escapes, decoded
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return p == (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t);
           });
}

// The page's source wrote "&" as "&amp;" in its HTML, and the service copied that text: a
// browser reading that source would have asked for "&".
std::string ampersandsRead(std::string_view text) {
    constexpr std::string_view kEscaped = "&amp;";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(kEscaped, at);
        if (next == npos) {
            out.append(text.substr(at));
            return out;
        }
        out.append(text.substr(at, next - at + 1));
        at = next + kEscaped.size();
    }
}

// One picture's candidates, collected best first.
class Candidates {
public:
    // `offers`: how many texts may be offered; the kept texts never move while they are
    // collected.
    explicit Candidates(std::size_t offers) {
        m_kept.reserve(2 * offers);
        m_sizes.reserve(2 * offers);
    }

    // An address holding "&amp;" is offered as a browser reads it, then as it stands.
    void offer(std::string_view text, const Size& w = {}, const Size& h = {}) {
        if (text.find("&amp;") != npos) {
            offerAsItStands(ampersandsRead(text), w, h);
        }
        offerAsItStands(text, w, h);
    }

    // The first candidate is the address, the others its alternates; candidates that hold
    // control bytes are only told of. Nothing when no candidate is left.
    std::optional<PageImage> take(const PageSinks& sinks) {
        PageImage image;
        image.alternates.reserve(m_kept.size());
        for (std::size_t i = 0; i < m_kept.size(); ++i) {
            std::string& address = m_kept[i];
            if (sinks.size && m_sizes[i].first && m_sizes[i].second &&
                !holdsControlBytes(address)) {
                sinks.size(address, *m_sizes[i].first, *m_sizes[i].second);
            }
            if (holdsControlBytes(address)) {
                if (sinks.rejected) {
                    sinks.rejected(std::move(address));
                }
            } else if (image.address.empty()) {
                image.address = std::move(address);
            } else {
                image.alternates.push_back(std::move(address));
            }
        }
        m_kept.clear();
        m_sizes.clear();
        m_index.reset();
        return image.address.empty() ? std::nullopt : std::optional(std::move(image));
    }

private:
    void offerAsItStands(std::string_view text, const Size& w, const Size& h) {
        if (text.empty()) {
            return;
        }
        const std::string_view prefix = text.starts_with("//") ? "https:" : "";
        if (prefix.empty() && !startsWithNoCase(text, "http://") &&
            !startsWithNoCase(text, "https://")) {
            return;
        }
        std::string address;
        address.reserve(prefix.size() + text.size());
        address.append(prefix).append(text);
        if (repeated(address)) {
            // The result's own address is often one of its sized copies too.
            if (w && h) {
                const auto at = std::find(m_kept.begin(), m_kept.end(), address) - m_kept.begin();
                auto& size = m_sizes[static_cast<std::size_t>(at)];
                if (!size.first || !size.second) {
                    size = {w, h};
                }
            }
            return;
        }
        if (m_kept.size() == m_kept.capacity()) {
            return;
        }
        m_kept.push_back(std::move(address));
        m_sizes.emplace_back(w, h);
        if (m_index) {
            m_index->insert(m_kept.back());
        }
    }

    // A picture has a handful of candidates, compared one by one; one with many gets an
    // index.
    bool repeated(const std::string& address) {
        constexpr std::size_t kCompared = 16;
        if (!m_index && m_kept.size() < kCompared) {
            return std::find(m_kept.begin(), m_kept.end(), address) != m_kept.end();
        }
        if (!m_index) {
            m_index.emplace(m_kept.begin(), m_kept.end());
        }
        return m_index->contains(address);
    }

    std::vector<std::string> m_kept;
    std::vector<std::pair<Size, Size>> m_sizes; // each kept address's width and height, if given
    std::optional<std::unordered_set<std::string_view>> m_index;
};

void deliverResult(const Entity& entity, const PageSinks& sinks) {
    // The largest copies of both lists, dups first where areas are equal.
    std::vector<Copy> copies(entity.dups.copies().size() + entity.preview.copies().size());
    const auto larger = [](const Copy& a, const Copy& b) {
        return areaOf(a.w, a.h) > areaOf(b.w, b.h);
    };
    std::merge(entity.dups.copies().begin(), entity.dups.copies().end(),
               entity.preview.copies().begin(), entity.preview.copies().end(), copies.begin(),
               larger);
    copies.resize(std::min(copies.size(), kMostCopies));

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

// The copies of the searched picture, the largest first, each address once.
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
    for (const SearchedCopy* copy : all) {
        Candidates candidates(2);
        candidates.offer(copy->url, copy->w, copy->h);
        candidates.offer(copy->thumbUrl);
        std::optional<PageImage> image = candidates.take(sinks);
        if (image && given.insert(image->address).second) {
            image->source = copy->source.text();
            sinks.searchedCopy(std::move(*image));
        }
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
