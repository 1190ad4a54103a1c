// The reader of a page state on the JSON pull scanner: it keeps only what lies on the way to
// the pictures, in time proportional to the text.
#pragma once

#include "extract/json_scanner.h"
#include "extract/serp_state_model.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lovidar::serp {

// Reads a state member by member, keeping only what lies on the way to the pictures and
// passing over everything else. Objects with a repeated member count as JSON objects do: the
// last value wins, and an entity keeps the place of its first appearance.
class StateReader {
public:
    explicit StateReader(std::string_view text, JsonScanner::Form form = JsonScanner::Form::Json)
        : m_json(text, form) {}

    // Nothing when the text is no JSON, or JSON of another shape.
    std::optional<State> read();

    // After read(): where the text stopped being JSON, when it did.
    std::optional<std::size_t> unreadableAt() const;

private:
    using Kind = JsonScanner::Kind;

    // Calls `member` with each member name of the object that comes next; `member` reads the
    // value and answers true, or answers false to have it passed over.
    template <typename Member> void readObject(Member member);

    // Calls `element` for each element of the array that comes next that is an object; the
    // others are passed over.
    template <typename Element> void readObjects(Element element);

    // Reads the value that comes next with `read` when it is of the kind asked for, and
    // passes over it otherwise.
    template <typename Read> bool readIf(Kind kind, Read read);

    // A decoded text as a view that lasts as long as the state.
    std::string_view keep(std::string_view text);
    bool readString(std::string_view& out);
    bool readSize(Size& size);
    void readRoot();
    void readInitialState();
    void readSerpList();
    void readItems();
    void readKeys();
    void readEntities();
    void readEntity(Entity& entity);
    void readViewerData(Entity& entity);
    void readCopy(Copy& copy);

    // A member of an object that says where a picture was found: "title", "url", "domain".
    bool readSourceMember(std::string_view name, Source& source);
    void readSource(Source& source);
    void readThumbUrl(std::string_view& url);
    void readSimilar();

    // A picture's address and size, under the member names given.
    void readSizedPicture(SearchedCopy& copy, std::string_view width, std::string_view height);
    void readSites(std::vector<SearchedCopy>& list);
    void readOtherSizes();

    JsonScanner m_json;
    State m_state;
    bool m_isJson = false;
    std::string m_buffer; // a string with escapes, decoded
};

} // namespace lovidar::serp
