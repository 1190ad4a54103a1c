// The nlohmann-json reader of today's page state, as the program had it, taught what the
// program learnt since; see the header.
#include "serp_state_reference.h"

#include "extract/percent_decode.h"
#include "text/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lovidar::reference {

namespace {

// Turns a page state into pictures in two steps: a streaming JSON parse gathers the wanted members
// into flat lists, then those lists are ranked and handed to the caller's sinks. The text is first
// adjusted so that the JSON library accepts it, and the sinks are called after the whole text has
// parsed, so a state that breaks off halfway delivers nothing. One entry point takes the JSON
// itself; the other searches a page for attributes that carry it, decodes their character
// references and runs the same two steps on each until one holds results.
constexpr auto npos = std::string_view::npos;
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// Encodes by range, with six payload bits in each trailing byte: U+00E9 gives C3 (C0 with 0xE9
// shifted down by 6, which is 3) and A9 (80 with the low six bits, 0x29).
void appendUtf8(std::string& out, char32_t cp) {
    // Zero, surrogates and values past the last code point have no usable encoding here, so they
    // come out as the replacement character and the output stays well-formed.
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

// The starting value 99 is beyond both bases in use, so a character that is no digit fails the
// last test. The same test refuses a hexadecimal letter in base 10: "a" is 10, which is not below
// 10, and gives -1.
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
    // A reference without digits, decimal or hexadecimal, is no reference; the caller then leaves
    // its text as it stands.
    if (body.empty()) {
        return std::nullopt;
    }
    // Cannot overflow: a value is multiplied only while it is at most 0x10FFFF, and 16 times that
    // plus 15 still fits in 32 bits.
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

// One pass from left to right that never looks at its own output again, so a doubly escaped
// reference loses one layer only. Names are compared with their case, and a reference that is
// unknown or has no semicolon stays in the text unchanged.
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
        // The cut leaves 16 characters after the ampersand, semicolon included, so a reference
        // body has at most 15. Near the end of the text the cut is simply shorter.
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
            // Only the ampersand is written, and the search goes on right behind it. A real
            // reference inside the failed one is still found: in "&x&lt;" the body "x&lt" is
            // unknown, yet the second ampersand then decodes to "<".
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

// A size is usable when it is a positive finite number, also when written as a string.
using Size = std::optional<double>;

// The finite test also drops NaN and infinity, so the areas computed later can be compared without
// special cases.
Size usableSize(double value) {
    return std::isfinite(value) && value > 0 ? Size(value) : std::nullopt;
}

// The number must fill the whole text: "640" gives 640, while "640px", " 640" and an empty text
// give no size. A value out of range is an error and gives none either.
Size sizeFromText(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? usableSize(value)
                                                                    : std::nullopt;
}

// Known sizes are positive, so their product is never below zero and -1 sorts behind them all. One
// missing side makes the whole size unknown.
double area(const Size& w, const Size& h) {
    return w && h ? *w * *h : -1.0; // unknown sizes last
}

// Applies to the two copy lists of a result taken together, after sorting by size.
constexpr std::size_t kCopiesReadPerResult = 64;

// The sizes serve for ranking only; a copy without them is still offered, after those with known
// sizes.
struct Copy {
    std::string url;
    Size w, h;
};

// An empty string stands for a member that is absent or was no string. An entity whose value is
// not an object keeps its place in the list with isObject false and is passed over on delivery.
struct Entity {
    bool isObject = false;
    std::string imgHref, origUrl, image, thumbUrl;
    std::vector<Copy> dups, preview;
};

struct Thumb {
    std::string imageUrl, linkUrl;
};

// One site or one entry of the size lists; the latter leave thumbUrl empty, since nothing in their
// roles fills it.
struct Found {
    std::string url, thumbUrl;
    Size w, h;
};

// initialState as far as the pictures need it.
struct Items {
    // Decides whether the text counts as a page state at all: an empty entities object does, an
    // array or a missing member does not.
    bool entitiesIsObject = false;
    // Kept apart from keys because an empty array means that no result is listed, while a missing
    // one means that page order applies.
    bool keysIsArray = false;
    std::vector<std::string> keys;
    std::vector<Entity> entities; // in page order
    // Maps an entity's id to its index in entities; both must be cleared together or the indexes
    // would point at the wrong entity.
    std::unordered_map<std::string, std::size_t> positions;
    std::vector<Thumb> thumbs;
    std::vector<Found> sites, sitesList, large, medium, small;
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
    Similar,
    ThumbList,
    SimilarThumb,
    Sites,
    SiteList,
    Site,
    OriginalImage,
    SiteThumb,
    OtherSizes,
    SizeLists,
    SizeList,
    SizeCopy,
};

// Objects with a repeated member count as JSON objects do: the last value wins, and an
// entity keeps the place of its first appearance.
class StateReader : public nlohmann::json_sax<Json> {
public:
    // Complete only once the parse has succeeded; after an error it holds whatever was read up to
    // that point.
    Items items;

    // Nulls and booleans need no handling, because key() has already cleared what an earlier
    // member of that name left behind. Returning true tells the parser to go on.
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
        // The top of the stack is the container this string stands in and m_key its member name;
        // together they decide where it goes. Strings in any other place are dropped.
        switch (top()) {
        case Role::Keys:
            // Inside an array m_key has no say. Items of keys that are not strings are skipped,
            // numbers included.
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
            } else if (m_key == "w" || m_key == "h") {
                (m_key == "w" ? copy().w : copy().h) = sizeFromText(value);
            }
            break;
        case Role::SimilarThumb:
            if (m_key == "imageUrl") {
                items.thumbs.back().imageUrl = std::move(value);
            } else if (m_key == "linkUrl") {
                items.thumbs.back().linkUrl = std::move(value);
            }
            break;
        case Role::OriginalImage:
            if (m_key == "url") {
                site().url = std::move(value);
            } else if (m_key == "width" || m_key == "height") {
                (m_key == "width" ? site().w : site().h) = sizeFromText(value);
            }
            break;
        case Role::SiteThumb:
            if (m_key == "url") {
                site().thumbUrl = std::move(value);
            }
            break;
        case Role::SizeCopy:
            if (m_key == "url") {
                m_sizeList->back().url = std::move(value);
            } else if (m_key == "w" || m_key == "h") {
                (m_key == "w" ? m_sizeList->back().w : m_sizeList->back().h) = sizeFromText(value);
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

    // Clears what an earlier member of the same name gave before its new value is read. That makes
    // the last value win even when it has another type: "w":640 followed by "w":null leaves the
    // width unknown instead of 640.
    bool key(string_t& name) override {
        switch (top()) {
        case Role::Root:
            if (name == "initialState") {
                // A repeated initialState replaces everything below it, so all lists start again,
                // including those the new one does not mention.
                items = Items{};
            }
            break;
        case Role::InitialState:
            if (name == "serpList") {
                resetResults();
            } else if (name == "cbirSimilar") {
                items.thumbs.clear();
            } else if (name == "cbirSites") {
                items.sites.clear();
            } else if (name == "cbirSitesList") {
                items.sitesList.clear();
            } else if (name == "cbirOtherSizes") {
                clearSizeLists();
            }
            break;
        case Role::SerpList:
            if (name == "items") {
                resetResults();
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
            // With ids a, b, a the second a finds index 0 again: its entity is blanked and
            // refilled there, and b stays at index 1.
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
                // Clears just the fields that are read from inside viewerData; origUrl and image
                // are members of the entity itself and must survive a repeated viewerData.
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
        case Role::Similar:
            if (name == "thumbs") {
                items.thumbs.clear();
            }
            break;
        case Role::SimilarThumb:
            if (name == "imageUrl") {
                items.thumbs.back().imageUrl.clear();
            } else if (name == "linkUrl") {
                items.thumbs.back().linkUrl.clear();
            }
            break;
        case Role::Sites:
            if (name == "sites") {
                // m_siteList was set when the enclosing object was opened, so this empties the
                // right one of the two site lists.
                m_siteList->clear();
            }
            break;
        case Role::Site:
            if (name == "originalImage") {
                // The picture and the thumbnail of a site are cleared separately, since each comes
                // from its own member.
                site().url.clear();
                site().w.reset();
                site().h.reset();
            } else if (name == "thumb") {
                site().thumbUrl.clear();
            }
            break;
        case Role::OriginalImage:
            if (name == "url") {
                site().url.clear();
            } else if (name == "width") {
                site().w.reset();
            } else if (name == "height") {
                site().h.reset();
            }
            break;
        case Role::SiteThumb:
            if (name == "url") {
                site().thumbUrl.clear();
            }
            break;
        case Role::OtherSizes:
            if (name == "items") {
                clearSizeLists();
            }
            break;
        case Role::SizeLists:
            if (std::vector<Found>* list = sizeList(name)) {
                list->clear();
            }
            break;
        case Role::SizeCopy:
            if (name == "url") {
                m_sizeList->back().url.clear();
            } else if (name == "w") {
                m_sizeList->back().w.reset();
            } else if (name == "h") {
                m_sizeList->back().h.reset();
            }
            break;
        default:
            break;
        }
        m_key.assign(name); // a copy: the lexer keeps its buffer for the next token
        return true;
    }

    // Stops the parse. The caller sees it as false and discards what was gathered.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Outside any container the answer is Other, so a text that is a lone string or number is
    // ignored.
    Role top() const { return m_stack.empty() ? Role::Other : m_stack.back(); }
    // Valid once key() has chosen an entity, which happens before any value inside entities is
    // read.
    Entity& entity() { return items.entities[m_entity]; }
    Copy& copy() { return m_copies->back(); }
    Found& site() { return m_siteList->back(); }

    // Covers what serpList feeds and nothing else; the similar pictures, sites and other sizes are
    // its siblings and keep their content.
    void resetResults() {
        items.entitiesIsObject = false;
        items.keysIsArray = false;
        items.keys.clear();
        items.entities.clear();
        items.positions.clear();
    }
    void clearSizeLists() {
        items.large.clear();
        items.medium.clear();
        items.small.clear();
    }
    std::vector<Found>* sizeList(const std::string& name) {
        return name == "large_dups"    ? &items.large
               : name == "medium_dups" ? &items.medium
               : name == "small_dups"  ? &items.small
                                       : nullptr;
    }

    // Called before the new role is pushed, so top() is still the parent. It also has effects,
    // appending list entries and setting flags, and must therefore run exactly once per opened
    // object.
    Role objectRole() {
        // Must come before the switch: top() answers Other for an empty stack, and the outermost
        // object would be lost with all it holds.
        if (m_stack.empty()) {
            return Role::Root;
        }
        switch (top()) {
        case Role::Root:
            return m_key == "initialState" ? Role::InitialState : Role::Other;
        case Role::InitialState:
            if (m_key == "serpList") {
                return Role::SerpList;
            }
            if (m_key == "cbirSimilar") {
                return Role::Similar;
            }
            if (m_key == "cbirSites" || m_key == "cbirSitesList") {
                // Both site lists have the same shape and share their roles; the pointer remembers
                // which one is being filled.
                m_siteList = m_key == "cbirSites" ? &items.sites : &items.sitesList;
                return Role::Sites;
            }
            return m_key == "cbirOtherSizes" ? Role::OtherSizes : Role::Other;
        case Role::SerpList:
            return m_key == "items" ? Role::Items : Role::Other;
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
            // The entry is added as the object opens, so its members can go to back(). An empty
            // object thus leaves an entry without an address, which later gives no candidate.
            m_copies->emplace_back();
            return Role::Copy;
        case Role::ThumbList:
            items.thumbs.emplace_back();
            return Role::SimilarThumb;
        case Role::SiteList:
            m_siteList->emplace_back();
            return Role::Site;
        case Role::Site:
            return m_key == "originalImage" ? Role::OriginalImage
                   : m_key == "thumb"       ? Role::SiteThumb
                                            : Role::Other;
        case Role::OtherSizes:
            return m_key == "items" ? Role::SizeLists : Role::Other;
        case Role::SizeList:
            m_sizeList->emplace_back();
            return Role::SizeCopy;
        default:
            // Everything inside an Other container is Other too, so a familiar member name at an
            // unexpected depth is not mistaken for the real one.
            return Role::Other;
        }
    }

    // An array at the very top gets Other, as top() does on an empty stack; nothing inside it is
    // read as a state.
    Role arrayRole() {
        if (top() == Role::Items && m_key == "keys") {
            items.keysIsArray = true;
            return Role::Keys;
        }
        if (top() == Role::ViewerData && (m_key == "dups" || m_key == "preview")) {
            // Looked up anew for each list, since an entity may have moved in memory when a later
            // one was added.
            m_copies = m_key == "dups" ? &entity().dups : &entity().preview;
            return Role::CopyList;
        }
        if (top() == Role::Similar && m_key == "thumbs") {
            return Role::ThumbList;
        }
        if (top() == Role::Sites && m_key == "sites") {
            return Role::SiteList;
        }
        if (top() == Role::SizeLists && sizeList(m_key)) {
            m_sizeList = sizeList(m_key);
            return Role::SizeList;
        }
        return Role::Other;
    }

    // Integers, unsigned values and fractions all come here as double. A number that is not a
    // picture's width or height finds no target and is ignored.
    bool number(double value) {
        Size* size = nullptr;
        if (top() == Role::Copy && (m_key == "w" || m_key == "h")) {
            size = m_key == "w" ? &copy().w : &copy().h;
        } else if (top() == Role::OriginalImage && (m_key == "width" || m_key == "height")) {
            size = m_key == "width" ? &site().w : &site().h;
        } else if (top() == Role::SizeCopy && (m_key == "w" || m_key == "h")) {
            size = m_key == "w" ? &m_sizeList->back().w : &m_sizeList->back().h;
        }
        if (size) {
            *size = usableSize(value);
        }
        return true;
    }

    bool enter(Role role) {
        m_stack.push_back(role);
        return true;
    }
    // The parser reports an end for each start, so there is a role to remove. The parent's role is
    // then on top again, and its next value brings its own key.
    bool leave() {
        m_stack.pop_back();
        return true;
    }

    // One role for each container that is still open, the innermost last.
    std::vector<Role> m_stack;
    // A single name is enough: in an object each value follows its own key, and the roles of array
    // items do not depend on it.
    std::string m_key;
    // An index and not a pointer, because the entity list may be reallocated as it grows.
    std::size_t m_entity = 0;
    std::vector<Copy>* m_copies = nullptr;    // the list whose copies are being read
    std::vector<Found>* m_siteList = nullptr; // cbirSites or cbirSitesList
    std::vector<Found>* m_sizeList = nullptr; // one of cbirOtherSizes' lists
};

// Where a browser reads past what nlohmann-json refuses, the text is made what nlohmann-json
// reads the same way: bytes that are no UTF-8 become U+FFFD as the browser decodes them, an
// escaped surrogate without its pair becomes \ufffd as JSON.parse's text has it, and a number
// beyond a double's range becomes null (it gives no usable size, as infinity does not).
std::string asNlohmannReadsIt(std::string_view raw) {
    // First pass: makes the bytes well-formed, so the second can work on plain characters and copy
    // the rest through.
    std::string wellFormed;
    wellFormed.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const auto* at = reinterpret_cast<const unsigned char*>(raw.data()) + i;
        std::size_t subpart = 0;
        if (*at < 0x80) {
            wellFormed += raw[i++];
        } else if (const std::size_t length = utf8SequenceLength(
                       at, reinterpret_cast<const unsigned char*>(raw.data() + raw.size()),
                       &subpart)) {
            wellFormed.append(raw.substr(i, length));
            i += length;
        } else {
            // These three bytes are U+FFFD. One of them replaces the whole run of subpart bytes,
            // which has to be at least one long or the loop would not advance.
            wellFormed += "\xEF\xBF\xBD";
            i += subpart;
        }
    }
    const std::string_view text = wellFormed;
    // Gives -1 when fewer than four characters are left or one is no hexadecimal digit. That is
    // outside the surrogate range, so a broken escape is copied as it is and the parser refuses
    // it.
    const auto hex = [&](std::size_t at) -> long {
        if (at + 4 > text.size()) {
            return -1;
        }
        long value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const int digit = digitIn(text[i], 16);
            if (digit < 0) {
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    };
    std::string out;
    out.reserve(text.size());
    // Second pass: escapes matter inside strings and numbers outside them, so digits within a
    // string must not be touched.
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\' && i + 1 < text.size()) {
                if (text[i + 1] == 'u') {
                    const long unit = hex(i + 2);
                    if (unit >= 0xD800 && unit <= 0xDFFF) {
                        const bool paired = unit <= 0xDBFF && i + 7 < text.size() &&
                                            text[i + 6] == '\\' && text[i + 7] == 'u' &&
                                            hex(i + 8) >= 0xDC00 && hex(i + 8) <= 0xDFFF;
                        if (paired) {
                            out.append(text.substr(i, 12));
                            i += 12;
                        } else {
                            out += "\\ufffd";
                            i += 6;
                        }
                        continue;
                    }
                }
                // Backslash and following character are taken together; otherwise an escaped quote
                // would seem to end the string, and everything after it would be read in the wrong
                // mode.
                out.append(text.substr(i, 2));
                i += 2;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // The longest number the grammar allows from here.
            std::size_t end = i + (c == '-');
            // Moves end past a run of digits and tells whether there was at least one, as the
            // grammar asks after a point or an exponent.
            const auto digits = [&] {
                const std::size_t from = end;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                    ++end;
                }
                return end > from;
            };
            // A leading zero is a whole integer part. 012 is therefore copied as 0 and then 12,
            // which leaves the text unchanged for the parser to refuse.
            bool ok = end < text.size() && text[end] == '0' ? (++end, true) : digits();
            if (ok && end < text.size() && text[end] == '.') {
                ++end;
                ok = digits();
            }
            if (ok && end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
                ++end;
                end += end < text.size() && (text[end] == '+' || text[end] == '-');
                ok = digits();
            }
            if (ok) {
                const std::string number(text.substr(i, end - i));
                // 1e999 becomes infinite here and is replaced by null. A number too small for a
                // double comes out near or at zero and is copied as written.
                if (std::isinf(std::strtod(number.c_str(), nullptr))) {
                    out += "null";
                } else {
                    out += number;
                }
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Tells two failures apart: text that is no JSON sets isJson to false, while sound JSON without an
// entities object sets it to true and still gives no items.
std::optional<Items> readItems(std::string_view stateJson, bool* isJson = nullptr) {
    StateReader reader;
    const std::string text = asNlohmannReadsIt(stateJson);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &reader);
    if (isJson) {
        *isJson = parsed;
    }
    if (!parsed || !reader.items.entitiesIsObject) {
        return std::nullopt;
    }
    return std::move(reader.items);
}

// Only the text is lowered, so the prefix must be given in lower case. Letters outside ASCII are
// compared as they are.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return p == (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t);
           });
}

// One picture's candidates, collected best first.
class Candidates {
public:
    // An address may still hold an escaped ampersand after the page was decoded. Both spellings
    // are then kept, the decoded one first: "?x=1&amp;y=2" gives "?x=1&y=2" and then itself.
    void offer(const std::string& text) {
        std::string read = text;
        // Removes the four characters behind the ampersand and steps past it, so one layer of
        // escaping goes and a second one stays.
        for (std::size_t at = 0; (at = read.find("&amp;", at)) != std::string::npos; ++at) {
            read.erase(at + 1, 4);
        }
        if (read != text) {
            offerOne(read);
        }
        offerOne(text);
    }

    // Moves the addresses out, so it is to be called once, after the last offer. The first one
    // that passes becomes the picture's address and the others its alternates, in the order
    // offered.
    std::optional<PageImage> take(const PageSinks& sinks) {
        PageImage image;
        for (std::string& address : m_kept) {
            // Rejected addresses are reported even if no other is left and the picture itself is
            // dropped.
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
        if (image.address.empty()) {
            return std::nullopt;
        }
        return image;
    }

private:
    void offerOne(const std::string& text) {
        if (text.empty()) {
            return;
        }
        // Completing the scheme before the duplicate check means that an address given both with
        // "https:" and without it is kept once.
        std::string address = text.starts_with("//") ? "https:" + text : text;
        // The scheme is tested first, so relative links, data and empty values never reach the set
        // of seen addresses.
        if ((!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://")) ||
            !m_seen.insert(address).second) {
            return;
        }
        m_kept.push_back(std::move(address));
    }

    std::vector<std::string> m_kept;
    std::unordered_set<std::string> m_seen;
};

// Offers the original, then the copies by falling size, then the image and the thumbnail. The
// order matters, since the first usable address becomes the main one. The image sink must be set.
void deliverResult(const Entity& entity, const PageSinks& sinks) {
    Candidates candidates;
    // origUrl steps in only when img_href is empty, not when img_href turns out to be unusable.
    candidates.offer(entity.imgHref.empty() ? entity.origUrl : entity.imgHref);

    std::vector<const Copy*> copies;
    for (const auto* list : {&entity.dups, &entity.preview}) {
        for (const Copy& copy : *list) {
            copies.push_back(&copy);
        }
    }
    // 1920 by 1080 (2073600) comes before 800 by 600 (480000), and both before an unknown size
    // (-1). The sort is stable, so equal areas keep page order, with dups ahead of preview.
    std::stable_sort(copies.begin(), copies.end(), [](const Copy* a, const Copy* b) {
        return area(a->w, a->h) > area(b->w, b->h);
    });
    // Cut before the addresses are looked at: a copy with a repeated or unusable address still
    // takes up one of the places.
    if (copies.size() > kCopiesReadPerResult) {
        copies.resize(kCopiesReadPerResult);
    }
    for (const Copy* copy : copies) {
        candidates.offer(copy->url);
    }

    candidates.offer(entity.image);
    candidates.offer(entity.thumbUrl);
    if (std::optional<PageImage> image = candidates.take(sinks)) {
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
    // Marks entities already handled, so an id listed twice is delivered once. With entities 1 and
    // 2, the keys 2, 9, 2, 1 give 2 and then 1; the unknown 9 is passed over.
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

// The value of the first img_url parameter of the link's query, percent-decoded.
std::string originalOf(const std::string& link) {
    // The fragment goes first, because a question mark behind the hash does not start a query.
    const std::string beforeHash = link.substr(0, link.find('#'));
    const std::size_t question = beforeHash.find('?');
    if (question == std::string::npos) {
        return {};
    }
    std::string parameter;
    std::istringstream query(beforeHash.substr(question + 1));
    while (std::getline(query, parameter, '&')) {
        // Matches at the start of a parameter only, so a longer name that ends in img_url is not
        // taken. Decoding comes after the split at ampersands, which lets the value hold an
        // encoded ampersand of its own.
        if (parameter.rfind("img_url=", 0) == 0) {
            return percentDecode(parameter.substr(8));
        }
    }
    return {};
}

void deliverItems(const Items& items, const PageSinks& sinks) {
    // The similar pictures stand in only when there are no entities at all. Entities that are
    // present but yield nothing do not bring them in.
    if (sinks.image && !items.entities.empty()) {
        deliverEntities(items, sinks);
    } else if (sinks.image) {
        for (const Thumb& thumb : items.thumbs) {
            Candidates candidates;
            // The original named in the link comes first and the thumbnail is its alternate;
            // without an original, offer() skips the empty text and the thumbnail leads.
            candidates.offer(originalOf(thumb.linkUrl));
            candidates.offer(thumb.imageUrl);
            if (std::optional<PageImage> image = candidates.take(sinks)) {
                sinks.image(std::move(*image));
            }
        }
    }
    if (sinks.searchedCopy) {
        // Pointers into the five lists, which stay untouched from here on, so the entries can be
        // ranked together without copying them.
        std::vector<const Found*> all;
        for (const auto* list :
             {&items.sites, &items.sitesList, &items.large, &items.medium, &items.small}) {
            for (const Found& found : *list) {
                all.push_back(&found);
            }
        }
        std::stable_sort(all.begin(), all.end(), [](const Found* a, const Found* b) {
            return area(a->w, a->h) > area(b->w, b->h);
        });
        // Every copy, then every thumbnail: each a result of its own.
        std::set<std::string> given;
        // Two rounds over the same ranking put even the smallest copy ahead of the largest
        // thumbnail.
        for (const bool thumbnails : {false, true}) {
            for (const Found* found : all) {
                Candidates candidates;
                candidates.offer(thumbnails ? found->thumbUrl : found->url);
                std::optional<PageImage> image = candidates.take(sinks);
                // The set spans both rounds: a thumbnail whose address was already given as a copy
                // is skipped. Control-byte rejections were reported by take() before this check
                // and may repeat.
                if (image && given.insert(image->address).second) {
                    sinks.searchedCopy(std::move(*image));
                }
            }
        }
    }
}

} // namespace

// No value means that the text is no JSON or has no entities object. A state with nothing usable
// in it still gives a value, with empty lists.
std::optional<SerpState> readSerpState(std::string_view stateJson) {
    const std::optional<Items> items = readItems(stateJson);
    if (!items) {
        return std::nullopt;
    }
    SerpState state;
    deliverItems(*items,
                 {[&state](PageImage image) { state.images.push_back(std::move(image)); },
                  [&state](std::string address) { state.rejected.push_back(std::move(address)); },
                  [&state](PageImage image) { state.searchedCopies.push_back(std::move(image)); }});
    return state;
}

// Delivers from the first attribute whose state has an entities object and stops there. The result
// tells whether an attribute looked at on the way named serpList but was no JSON, even when a
// later one was delivered.
bool parseSerpStatePage(std::string_view pageText, const PageSinks& sinks) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    };
    const std::string_view name = "data-state";
    bool unreadable = false;
    std::size_t i = 0;
    while (i + name.size() <= pageText.size()) {
        // What stands before the name must be able to end a tag name or an earlier attribute; in
        // "x-data-state" the hyphen cannot, so that name is passed over.
        bool named = i == 0 || space(pageText[i - 1]) || pageText[i - 1] == '/' ||
                     pageText[i - 1] == '"' || pageText[i - 1] == '\'';
        for (std::size_t k = 0; named && k < name.size(); ++k) {
            named = lower(pageText[i + k]) == name[k];
        }
        std::size_t p = i + name.size();
        while (named && p < pageText.size() && space(pageText[p])) {
            ++p;
        }
        if (!named || p == pageText.size() || pageText[p] != '=') {
            ++i;
            continue;
        }
        ++p;
        while (p < pageText.size() && space(pageText[p])) {
            ++p;
        }
        // Values without quotes are not read; the search goes on one character further.
        if (p == pageText.size() || (pageText[p] != '"' && pageText[p] != '\'')) {
            ++i;
            continue;
        }
        const std::size_t start = p + 1;
        // Without a closing quote the search gives npos, and the value then runs to the end of the
        // page.
        const std::size_t end = std::min(pageText.find(pageText[p], start), pageText.size());
        const std::string_view raw = pageText.substr(start, end - start);
        // Spares the other states a full parse. The test is made before decoding, so a name
        // spelled with character references does not count.
        if (raw.find("serpList") != npos) {
            bool isJson = false;
            if (const std::optional<Items> items = readItems(decodeHtmlEntities(raw), &isJson)) {
                deliverItems(*items, sinks);
                return unreadable;
            }
            // Sound JSON that merely lacks entities is not unreadable, and once set the flag stays
            // set.
            unreadable = unreadable || !isJson;
        }
        // Goes on behind the closing quote, so nothing inside a value is taken for an attribute.
        // The quote is then the character before i, which lets an attribute follow it without a
        // space.
        i = end + 1;
    }
    return unreadable;
}

} // namespace lovidar::reference
