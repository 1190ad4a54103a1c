// The nlohmann-json reader of today's page state, as the program had it; see the header.
#include "serp_state_reference.h"

#include "extract/marker_search.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lovidar::reference {

namespace {

constexpr auto npos = std::string_view::npos;
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp == 0 || cp > kLastCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacementCharacter;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int digitIn(char c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// The code point of the numeric reference body after "&#" (up to, not including, ";").
std::optional<char32_t> numericReference(std::string_view body) {
    int base = 10;
    if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : body) {
        const int digit = digitIn(c, base);
        if (digit < 0) {
            return std::nullopt;
        }
        // Saturates: every value beyond the last code point gives U+FFFD alike.
        value = value > kLastCodePoint ? value : value * base + static_cast<unsigned>(digit);
    }
    return static_cast<char32_t>(value);
}

} // namespace

std::string decodeHtmlEntities(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{{
        {"quot", '"'},
        {"amp", '&'},
        {"apos", '\''},
        {"lt", '<'},
        {"gt", '>'},
    }};
    // Longer references are not decoded, so the search for ";" stays short.
    constexpr std::size_t kLongestReference = 16;

    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp + 1;
        const std::size_t semicolon = text.substr(0, i + kLongestReference).find(';', i);
        if (semicolon == npos) {
            out += '&';
            continue;
        }
        const std::string_view name = text.substr(i, semicolon - i);
        std::optional<char32_t> decoded;
        if (!name.empty() && name.front() == '#') {
            decoded = numericReference(name.substr(1));
        } else {
            for (const auto& [entity, ch] : kNamed) {
                if (name == entity) {
                    decoded = static_cast<unsigned char>(ch);
                }
            }
        }
        if (!decoded) {
            out += '&';
            continue;
        }
        appendUtf8(out, *decoded);
        i = semicolon + 1;
    }
    return out;
}

namespace {

using Json = nlohmann::json;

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

// Where a value stands, as far as the reader cares; everything else is Other.
enum class Role : std::uint8_t {
    Other,
    Root,
    InitialState,
    SerpList,
    Items,
    Keys,
    Entities,
    Entity,
    ViewerData,
    CopyList,
    Copy,
    Thumb,
};

// Objects with a repeated member count as JSON objects do: the last value wins, and an
// entity keeps the place of its first appearance.
class StateReader : public nlohmann::json_sax<Json> {
public:
    Items items;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t value) override {
        return number(static_cast<double>(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return number(static_cast<double>(value));
    }
    bool number_float(number_float_t value, const string_t&) override { return number(value); }
    bool binary(binary_t&) override { return true; }

    bool string(string_t& value) override {
        switch (top()) {
        case Role::Keys:
            items.keys.push_back(std::move(value));
            break;
        case Role::Entity:
            if (m_key == "origUrl") {
                entity().origUrl = std::move(value);
            } else if (m_key == "image") {
                entity().image = std::move(value);
            }
            break;
        case Role::ViewerData:
            if (m_key == "img_href") {
                entity().imgHref = std::move(value);
            }
            break;
        case Role::Thumb:
            if (m_key == "url") {
                entity().thumbUrl = std::move(value);
            }
            break;
        case Role::Copy:
            if (m_key == "url") {
                copy().url = std::move(value);
            } else if (m_key == "w") {
                copy().w = sizeFromText(value);
            } else if (m_key == "h") {
                copy().h = sizeFromText(value);
            }
            break;
        default:
            break;
        }
        return true;
    }

    bool start_object(std::size_t) override { return enter(objectRole()); }
    bool start_array(std::size_t) override { return enter(arrayRole()); }
    bool end_object() override { return leave(); }
    bool end_array() override { return leave(); }

    bool key(string_t& name) override {
        switch (top()) {
        case Role::Root:
        case Role::InitialState:
        case Role::SerpList:
            if (name == onTheWay()) {
                items = Items{};
            }
            break;
        case Role::Items:
            if (name == "keys") {
                items.keysIsArray = false;
                items.keys.clear();
            } else if (name == "entities") {
                items.entitiesIsObject = false;
                items.entities.clear();
                items.positions.clear();
            }
            break;
        case Role::Entities: {
            const auto [at, added] = items.positions.try_emplace(name, items.entities.size());
            if (added) {
                items.entities.emplace_back();
            } else {
                items.entities[at->second] = Entity{};
            }
            m_entity = at->second;
            break;
        }
        case Role::Entity:
            if (name == "origUrl") {
                entity().origUrl.clear();
            } else if (name == "image") {
                entity().image.clear();
            } else if (name == "viewerData") {
                Entity& e = entity();
                e.imgHref.clear();
                e.thumbUrl.clear();
                e.dups.clear();
                e.preview.clear();
            }
            break;
        case Role::ViewerData:
            if (name == "img_href") {
                entity().imgHref.clear();
            } else if (name == "dups") {
                entity().dups.clear();
            } else if (name == "preview") {
                entity().preview.clear();
            } else if (name == "thumb") {
                entity().thumbUrl.clear();
            }
            break;
        case Role::Thumb:
            if (name == "url") {
                entity().thumbUrl.clear();
            }
            break;
        case Role::Copy:
            if (name == "url") {
                copy().url.clear();
            } else if (name == "w") {
                copy().w.reset();
            } else if (name == "h") {
                copy().h.reset();
            }
            break;
        default:
            break;
        }
        m_key.assign(name); // a copy: the lexer keeps its buffer for the next token
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    Role top() const { return m_stack.empty() ? Role::Other : m_stack.back(); }
    Entity& entity() { return items.entities[m_entity]; }
    Copy& copy() { return m_copies->back(); }

    // The member of the current object that leads on towards the results.
    std::string_view onTheWay() const {
        switch (top()) {
        case Role::Root:
            return "initialState";
        case Role::InitialState:
            return "serpList";
        case Role::SerpList:
            return "items";
        default:
            return {};
        }
    }

    Role objectRole() {
        if (m_stack.empty()) {
            return Role::Root;
        }
        switch (top()) {
        case Role::Root:
            return m_key == onTheWay() ? Role::InitialState : Role::Other;
        case Role::InitialState:
            return m_key == onTheWay() ? Role::SerpList : Role::Other;
        case Role::SerpList:
            return m_key == onTheWay() ? Role::Items : Role::Other;
        case Role::Items:
            if (m_key == "entities") {
                items.entitiesIsObject = true;
                return Role::Entities;
            }
            return Role::Other;
        case Role::Entities:
            entity().isObject = true;
            return Role::Entity;
        case Role::Entity:
            return m_key == "viewerData" ? Role::ViewerData : Role::Other;
        case Role::ViewerData:
            return m_key == "thumb" ? Role::Thumb : Role::Other;
        case Role::CopyList:
            m_copies->emplace_back();
            return Role::Copy;
        default:
            return Role::Other;
        }
    }

    Role arrayRole() {
        if (top() == Role::Items && m_key == "keys") {
            items.keysIsArray = true;
            return Role::Keys;
        }
        if (top() == Role::ViewerData && (m_key == "dups" || m_key == "preview")) {
            m_copies = m_key == "dups" ? &entity().dups : &entity().preview;
            return Role::CopyList;
        }
        return Role::Other;
    }

    bool number(double value) {
        if (top() == Role::Copy) {
            if (m_key == "w") {
                copy().w = usableSize(value);
            } else if (m_key == "h") {
                copy().h = usableSize(value);
            }
        }
        return true;
    }

    bool enter(Role role) {
        m_stack.push_back(role);
        return m_stack.size() <= kMaxNesting;
    }
    bool leave() {
        m_stack.pop_back();
        return true;
    }

    std::vector<Role> m_stack;
    std::string m_key;
    std::size_t m_entity = 0;
    std::vector<Copy>* m_copies = nullptr; // the list whose copies are being read
};

std::optional<Items> readItems(std::string_view stateJson) {
    StateReader reader;
    if (!Json::sax_parse(stateJson.begin(), stateJson.end(), &reader) ||
        !reader.items.entitiesIsObject) {
        return std::nullopt;
    }
    return std::move(reader.items);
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

} // namespace lovidar::reference
