// Reading the page state JSON of the current results page layout: a reader on the JSON pull
// scanner keeps only what lies on the way to the pictures, in time proportional to the text.
#include "extract/serp_state.h"

#include "extract/html_entities.h"
#include "extract/json_scanner.h"
#include "extract/marker_search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_set>
#include <utility>

namespace lovidar {

namespace {

constexpr auto npos = std::string_view::npos;

// A page state needs about ten levels; deeper text is no page state.
constexpr std::size_t kMaxNesting = 512;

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

// Texts of a state are views into its JSON text, or into Items::decoded when they held
// escapes.
struct Copy {
    std::string_view url;
    Size w, h;
};

struct Entity {
    bool isObject = false;
    std::string_view imgHref, origUrl, image, thumbUrl;
    std::vector<Copy> dups, preview;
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
    std::deque<std::string> decoded; // never moves its texts
};

// Reads a state member by member, keeping only what lies on the way to the results and
// passing over everything else. Objects with a repeated member count as JSON objects do: the
// last value wins, and an entity keeps the place of its first appearance.
class StateReader {
public:
    explicit StateReader(std::string_view text) : m_json(text, kMaxNesting) {}

    std::optional<Items> read() {
        if (m_json.peek() == JsonScanner::Kind::Object) {
            readRoot();
        } else {
            m_json.skipValue();
        }
        if (!m_json.finish() || !m_items.entitiesIsObject) {
            return std::nullopt;
        }
        return std::move(m_items);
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

    // Reads the value that comes next with `read` when it is of the kind asked for, and
    // passes over it otherwise.
    template <typename Read> bool readIf(Kind kind, Read read) {
        if (m_json.peek() != kind) {
            return false;
        }
        read();
        return true;
    }

    // A decoded text as a view that lasts as long as the items.
    std::string_view keep(std::string_view text) {
        return m_json.inText(text) ? text : m_items.decoded.emplace_back(text);
    }

    bool readString(std::string_view& out) {
        return readIf(Kind::String, [&] { out = keep(m_json.readString(m_buffer)); });
    }

    void readRoot() {
        readObject([this](std::string_view name) {
            return name == "initialState" && onTheWay([this] { readInitialState(); });
        });
    }
    void readInitialState() {
        readObject([this](std::string_view name) {
            return name == "serpList" && onTheWay([this] { readSerpList(); });
        });
    }
    void readSerpList() {
        readObject([this](std::string_view name) {
            return name == "items" && onTheWay([this] { readItems(); });
        });
    }
    // A member on the way to the results starts them afresh, whatever its value.
    template <typename Read> bool onTheWay(Read read) {
        m_items = Items{};
        return readIf(Kind::Object, read);
    }

    void readItems() {
        readObject([this](std::string_view name) {
            if (name == "keys") {
                m_items.keys.clear();
                m_items.keysIsArray = m_json.peek() == Kind::Array;
                return readIf(Kind::Array, [this] { readKeys(); });
            }
            if (name == "entities") {
                m_items.entities.clear();
                m_items.ids = IdIndex{};
                m_items.entitiesIsObject = m_json.peek() == Kind::Object;
                return readIf(Kind::Object, [this] { readEntities(); });
            }
            return false;
        });
    }

    void readKeys() {
        for (bool more = m_json.enterArray(); more; more = m_json.nextElement()) {
            if (m_json.peek() == Kind::String) {
                m_items.keys.push_back(keep(m_json.readString(m_buffer)));
            } else {
                m_json.skipValue();
            }
        }
    }

    void readEntities() {
        readObject([this](std::string_view id) {
            const auto [place, added] = m_items.ids.insert(keep(id));
            if (added) {
                m_items.entities.emplace_back();
            } else {
                m_items.entities[place] = Entity{};
            }
            Entity& entity = m_items.entities[place];
            return readIf(Kind::Object, [&] {
                entity.isObject = true;
                readEntity(entity);
            });
        });
    }

    void readEntity(Entity& entity) {
        readObject([&](std::string_view name) {
            if (name == "origUrl") {
                entity.origUrl = {};
                return readString(entity.origUrl);
            }
            if (name == "image") {
                entity.image = {};
                return readString(entity.image);
            }
            if (name == "viewerData") {
                entity.imgHref = {};
                entity.thumbUrl = {};
                entity.dups.clear();
                entity.preview.clear();
                return readIf(Kind::Object, [&] { readViewerData(entity); });
            }
            return false;
        });
    }

    void readViewerData(Entity& entity) {
        readObject([&](std::string_view name) {
            if (name == "img_href") {
                entity.imgHref = {};
                return readString(entity.imgHref);
            }
            if (name == "dups" || name == "preview") {
                std::vector<Copy>& copies = name == "dups" ? entity.dups : entity.preview;
                copies.clear();
                return readIf(Kind::Array, [&] { readCopies(copies); });
            }
            if (name == "thumb") {
                entity.thumbUrl = {};
                return readIf(Kind::Object, [&] {
                    readObject([&](std::string_view member) {
                        if (member != "url") {
                            return false;
                        }
                        entity.thumbUrl = {};
                        return readString(entity.thumbUrl);
                    });
                });
            }
            return false;
        });
    }

    void readCopies(std::vector<Copy>& copies) {
        for (bool more = m_json.enterArray(); more; more = m_json.nextElement()) {
            if (!readIf(Kind::Object, [&] { readCopy(copies.emplace_back()); })) {
                m_json.skipValue();
            }
        }
    }

    void readCopy(Copy& copy) {
        readObject([&](std::string_view name) {
            if (name == "url") {
                copy.url = {};
                return readString(copy.url);
            }
            if (name == "w" || name == "h") {
                Size& size = name == "w" ? copy.w : copy.h;
                size.reset();
                return readSize(size);
            }
            return false;
        });
    }

    bool readSize(Size& size) {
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

    JsonScanner m_json;
    Items m_items;
    std::string m_buffer; // a string with escapes, decoded
};

std::optional<Items> readItems(std::string_view stateJson) {
    return StateReader(stateJson).read();
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return p == (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t);
           });
}

// One result's candidates, collected best first.
class Candidates {
public:
    // `most`: how many may be offered; the kept texts never move while they are collected.
    Candidates(const PageSinks& sinks, std::size_t most) : m_sinks(sinks) { m_kept.reserve(most); }

    void offer(std::string_view text) {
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
        if (repeated(address) || m_kept.size() == m_kept.capacity()) {
            return;
        }
        m_kept.push_back(std::move(address));
        if (m_index) {
            m_index->insert(m_kept.back());
        }
    }

    void deliver() {
        PageImage image;
        image.alternates.reserve(m_kept.size());
        for (std::string& address : m_kept) {
            if (holdsControlBytes(address)) {
                if (m_sinks.rejected) {
                    m_sinks.rejected(std::move(address));
                }
            } else if (image.address.empty()) {
                image.address = std::move(address);
            } else {
                image.alternates.push_back(std::move(address));
            }
        }
        if (!image.address.empty() && m_sinks.image) {
            m_sinks.image(std::move(image));
        }
    }

private:
    // A result has a handful of candidates, compared one by one; a hostile one with
    // thousands gets an index, so that a state is still read in linear time.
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

    const PageSinks& m_sinks;
    std::vector<std::string> m_kept;
    std::optional<std::unordered_set<std::string_view>> m_index;
};

void deliverResult(const Entity& entity, const PageSinks& sinks) {
    Candidates candidates(sinks, entity.dups.size() + entity.preview.size() + 3);
    candidates.offer(entity.imgHref.empty() ? entity.origUrl : entity.imgHref);

    std::vector<const Copy*> copies;
    copies.reserve(entity.dups.size() + entity.preview.size());
    for (const auto* list : {&entity.dups, &entity.preview}) {
        for (const Copy& copy : *list) {
            copies.push_back(&copy);
        }
    }
    const auto area = [](const Copy* copy) {
        return copy->w && copy->h ? *copy->w * *copy->h : -1.0; // unknown sizes last
    };
    const auto larger = [&](const Copy* a, const Copy* b) { return area(a) > area(b); };
    // Equal areas keep their order. A result has a handful of copies, sorted in place; a
    // hostile one with thousands still takes n log n.
    constexpr std::size_t kFewCopies = 16;
    if (copies.size() <= kFewCopies) {
        for (auto at = copies.begin(); at != copies.end(); ++at) {
            std::rotate(std::upper_bound(copies.begin(), at, *at, larger), at, at + 1);
        }
    } else {
        std::stable_sort(copies.begin(), copies.end(), larger);
    }
    for (const Copy* copy : copies) {
        candidates.offer(copy->url);
    }

    candidates.offer(entity.image);
    candidates.offer(entity.thumbUrl);
    candidates.deliver();
}

void deliverResults(const Items& items, const PageSinks& sinks) {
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

} // namespace

std::optional<SerpState> readSerpState(std::string_view stateJson) {
    const std::optional<Items> items = readItems(stateJson);
    if (!items) {
        return std::nullopt;
    }
    SerpState state;
    deliverResults(
        *items, {[&state](PageImage image) { state.images.push_back(std::move(image)); },
                 [&state](std::string address) { state.rejected.push_back(std::move(address)); }});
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

void parseSerpStatePage(std::string_view pageText, const PageSinks& sinks) {
    static const MarkerSearch attribute("data-state=");
    static const MarkerSearch stateMark("serpList");
    std::size_t at = attribute.find(pageText, 0);
    while (at != npos) {
        const std::size_t valueStart = at + attribute.marker().size() + 1;
        if (valueStart > pageText.size()) {
            break;
        }
        const char quote = pageText[valueStart - 1];
        std::size_t next = valueStart;
        if (quote == '"' || quote == '\'') {
            const std::size_t valueEnd = pageText.find(quote, valueStart);
            if (valueEnd == npos) {
                break;
            }
            const std::string_view raw = pageText.substr(valueStart, valueEnd - valueStart);
            if (stateMark.find(raw, 0) != npos) {
                const std::string state = decodeHtmlEntities(raw);
                if (const std::optional<Items> items = readItems(state)) {
                    deliverResults(*items, sinks);
                    return;
                }
            }
            next = valueEnd + 1;
        }
        at = attribute.find(pageText, next);
    }
}

} // namespace lovidar
