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
#include <unordered_map>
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

struct Copy {
    std::string url;
    Size w, h;
};

struct Entity {
    bool isObject = false;
    std::string imgHref, origUrl, image, thumbUrl;
    std::vector<Copy> dups, preview;
};

// initialState.serpList.items as far as the results need it.
struct Items {
    bool entitiesIsObject = false;
    bool keysIsArray = false;
    std::vector<std::string> keys;
    std::vector<Entity> entities; // in page order
    std::unordered_map<std::string, std::size_t> positions;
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

    bool readString(std::string& out) {
        return readIf(Kind::String, [&] { m_json.readString(out); });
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
                m_items.positions.clear();
                m_items.entitiesIsObject = m_json.peek() == Kind::Object;
                return readIf(Kind::Object, [this] { readEntities(); });
            }
            return false;
        });
    }

    void readKeys() {
        for (bool more = m_json.enterArray(); more; more = m_json.nextElement()) {
            if (m_json.peek() == Kind::String) {
                m_json.readString(m_items.keys.emplace_back());
            } else {
                m_json.skipValue();
            }
        }
    }

    void readEntities() {
        readObject([this](std::string_view id) {
            const auto [at, added] =
                m_items.positions.try_emplace(std::string(id), m_items.entities.size());
            if (added) {
                m_items.entities.emplace_back();
            } else {
                m_items.entities[at->second] = Entity{};
            }
            Entity& entity = m_items.entities[at->second];
            return readIf(Kind::Object, [&] {
                entity.isObject = true;
                readEntity(entity);
            });
        });
    }

    void readEntity(Entity& entity) {
        readObject([&](std::string_view name) {
            if (name == "origUrl") {
                entity.origUrl.clear();
                return readString(entity.origUrl);
            }
            if (name == "image") {
                entity.image.clear();
                return readString(entity.image);
            }
            if (name == "viewerData") {
                entity.imgHref.clear();
                entity.thumbUrl.clear();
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
                entity.imgHref.clear();
                return readString(entity.imgHref);
            }
            if (name == "dups" || name == "preview") {
                std::vector<Copy>& copies = name == "dups" ? entity.dups : entity.preview;
                copies.clear();
                return readIf(Kind::Array, [&] { readCopies(copies); });
            }
            if (name == "thumb") {
                entity.thumbUrl.clear();
                return readIf(Kind::Object, [&] {
                    readObject([&](std::string_view member) {
                        if (member != "url") {
                            return false;
                        }
                        entity.thumbUrl.clear();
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
                copy.url.clear();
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
            m_json.readString(m_text);
            size = sizeFromText(m_text);
            return true;
        default:
            return false;
        }
    }

    JsonScanner m_json;
    Items m_items;
    std::string m_text; // a size written as a string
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

    void offer(const std::string& text) {
        if (text.empty()) {
            return;
        }
        std::string address = text.starts_with("//") ? "https:" + text : text;
        if ((!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://")) ||
            repeated(address) || m_kept.size() == m_kept.capacity()) {
            return;
        }
        m_kept.push_back(std::move(address));
        if (m_index) {
            m_index->insert(m_kept.back());
        }
    }

    void deliver() {
        PageImage image;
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
    std::stable_sort(copies.begin(), copies.end(),
                     [&](const Copy* a, const Copy* b) { return area(a) > area(b); });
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
    for (const std::string& id : items.keys) {
        const auto at = items.positions.find(id);
        if (at == items.positions.end() || given[at->second]) {
            continue;
        }
        given[at->second] = true;
        if (items.entities[at->second].isObject) {
            deliverResult(items.entities[at->second], sinks);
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
                if (const std::optional<Items> items = readItems(decodeHtmlEntities(raw))) {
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
