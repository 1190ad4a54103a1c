// Reading a page state member by member, passing over everything that holds no picture.
#include "extract/state_reader.h"

#include <utility>

namespace lovidar::serp {

// Pulls the picture data out of a page state in one forward pass, with no tree of the text built.
// Control goes down from read() through one method per nesting level, each handing readObject() a
// callback that picks members by name and either consumes the value or leaves it to be skipped.
// They share the scanner's position, so each value must be consumed exactly once, and m_state,
// which they fill in place. Before a member is read, its target is emptied, which is how the last
// of repeated members wins. read() moves the state out at its end, so it is meant to be called
// once, and unreadableAt() after it.
std::optional<State> StateReader::read() {
    if (m_json.peek() == Kind::Object) {
        readRoot();
    } else {
        // A top value of another kind is still scanned, so that finish() can tell broken JSON from
        // JSON of another shape.
        m_json.skipValue();
    }
    m_isJson = m_json.finish();
    // Whatever was gathered from broken text is dropped here. Of the state's parts only "entities"
    // is required; a missing "cbirSites" or "keys" does not fail the read.
    if (!m_isJson || !m_state.items.entitiesIsObject) {
        return std::nullopt;
    }
    return std::move(m_state);
}

// Empty after a read() that returned nothing means valid JSON without an entities object. Before
// read() the answer has no meaning, as m_isJson starts out false.
std::optional<std::size_t> StateReader::unreadableAt() const {
    return m_isJson ? std::nullopt : std::optional(m_json.failedAt());
}

// A callback that answers false must not have touched the value, because skipValue() then consumes
// it; one that answers true must have consumed it whole. Breaking either puts the scanner out of
// step with the text.
template <typename Member> void StateReader::readObject(Member member) {
    for (bool more = m_json.enterObject(); more; more = m_json.nextMember()) {
        if (!member(m_json.key())) {
            m_json.skipValue();
        }
    }
}

template <typename Element> void StateReader::readObjects(Element element) {
    for (bool more = m_json.enterArray(); more; more = m_json.nextElement()) {
        if (!readIf(Kind::Object, element)) {
            m_json.skipValue();
        }
    }
}

// False leaves the value unread, so callers can pass the answer straight on to readObject(), which
// then skips it.
template <typename Read> bool StateReader::readIf(Kind kind, Read read) {
    if (m_json.peek() != kind) {
        return false;
    }
    read();
    return true;
}

// Text that lies in the input is returned as a view of it, so the input must outlive the state.
// Anything else, such as a string decoded into m_buffer, is copied into the state, since the next
// string reuses that buffer.
std::string_view StateReader::keep(std::string_view text) {
    return m_json.inText(text) ? text : m_state.decoded.keep(text);
}

bool StateReader::readString(std::string_view& out) {
    // Emptied before the kind is checked: with "url":"a" followed by "url":null, the result is
    // empty and not "a".
    out = {};
    return readIf(Kind::String, [&] { out = keep(m_json.readString(m_buffer)); });
}

bool StateReader::readSize(Size& size) {
    size.reset();
    switch (m_json.peek()) {
    case Kind::Number:
        size = usableSize(m_json.readNumber());
        return true;
    case Kind::String:
        size = sizeFromText(m_json.readString(m_buffer));
        // True says that the value was consumed, whatever size the conversion gave.
        return true;
    default:
        return false;
    }
}

void StateReader::readRoot() {
    readObject([this](std::string_view name) {
        if (name != "initialState") {
            return false;
        }
        // A repeated "initialState" drops the whole earlier state, its decoded texts included, so
        // no view into them may be held elsewhere.
        m_state = State{};
        return readIf(Kind::Object, [this] { readInitialState(); });
    });
}

void StateReader::readInitialState() {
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
            // Both members have the same shape but fill separate lists, so a repeat of one leaves
            // the other's entries alone.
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

void StateReader::readSerpList() {
    readObject([this](std::string_view name) {
        if (name != "items") {
            return false;
        }
        m_state.items = Items{};
        return readIf(Kind::Object, [this] { readItems(); });
    });
}

void StateReader::readItems() {
    Items& items = m_state.items;
    readObject([&](std::string_view name) {
        if (name == "keys") {
            items.keys.clear();
            // Noted before reading, so that an empty array can be told from a value of another
            // kind, both of which leave no keys.
            items.keysIsArray = m_json.peek() == Kind::Array;
            return readIf(Kind::Array, [&] { readKeys(); });
        }
        if (name == "entities") {
            items.entities.clear();
            // Emptied together with the entities, because a place in the index is a position in
            // that vector.
            items.ids = IdIndex{};
            items.entitiesIsObject = m_json.peek() == Kind::Object;
            return readIf(Kind::Object, [this] { readEntities(); });
        }
        return false;
    });
}

void StateReader::readKeys() {
    for (bool more = m_json.enterArray(); more; more = m_json.nextElement()) {
        if (m_json.peek() == Kind::String) {
            m_state.items.keys.push_back(keep(m_json.readString(m_buffer)));
        } else {
            m_json.skipValue();
        }
    }
}

void StateReader::readEntities() {
    Items& items = m_state.items;
    readObject([&](std::string_view id) {
        // For the ids "a", "b", "a" the places are 0, 1, 0: the third member overwrites entity 0
        // and the vector stays at two. An id whose value is no object still takes a place, with
        // isObject left false.
        const auto [place, added] = items.ids.insert(keep(id));
        if (added) {
            items.entities.emplace_back();
        } else {
            items.entities[place] = Entity{};
        }
        // The reference holds while the entity is read, since nothing below adds to the vector.
        Entity& entity = items.entities[place];
        return readIf(Kind::Object, [&] {
            entity.isObject = true;
            readEntity(entity);
        });
    });
}

void StateReader::readEntity(Entity& entity) {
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
            // These are all the fields readViewerData() fills; one added there must be reset here
            // too, or a repeated "viewerData" would keep its old value.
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

void StateReader::readViewerData(Entity& entity) {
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
                // Runs once after the last copy, and not at all when the value is no array; the
                // list then stays cleared.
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

void StateReader::readCopy(Copy& copy) {
    readObject([&](std::string_view name) {
        if (name == "url") {
            copy.rawUrl = {};
            // Taken raw, past readString() and keep(), unlike the other addresses.
            return readIf(Kind::String, [&] { copy.rawUrl = m_json.readRawString(); });
        }
        if (name == "w" || name == "h") {
            return readSize(name == "w" ? copy.w : copy.h);
        }
        return false;
    });
}

// Answers false for an unknown name and for a known one whose value is no string, so the caller
// may skip in both cases.
bool StateReader::readSourceMember(std::string_view name, Source& source) {
    if (name == "title") {
        return readString(source.title);
    }
    if (name == "url") {
        return readString(source.url);
    }
    return name == "domain" && readString(source.domain);
}

// Does not empty `source` first; callers do that.
void StateReader::readSource(Source& source) {
    readObject([&](std::string_view member) { return readSourceMember(member, source); });
}

void StateReader::readThumbUrl(std::string_view& url) {
    readObject([&](std::string_view name) { return name == "url" && readString(url); });
}

void StateReader::readSimilar() {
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
                // Each object in the array adds an entry, even one with none of the members read
                // here.
                m_state.similar.push_back(thumb);
            });
        });
    });
}

void StateReader::readSizedPicture(SearchedCopy& copy, std::string_view width,
                                   std::string_view height) {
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

void StateReader::readSites(std::vector<SearchedCopy>& list) {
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
                        // Only what "originalImage" supplies is reset; the thumb and source come
                        // from sibling members and may have been read already.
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

void StateReader::readOtherSizes() {
    readObject([this](std::string_view name) {
        if (name != "items") {
            return false;
        }
        m_state.largeDups.clear();
        m_state.mediumDups.clear();
        m_state.smallDups.clear();
        return readIf(Kind::Object, [this] {
            readObject([this](std::string_view size) {
                // A null list marks a size name that is not collected, and its value is skipped.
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

} // namespace lovidar::serp
