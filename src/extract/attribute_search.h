// Finding the quoted values of one attribute in HTML text, with the attribute's name matched as
// HTML matches it: in any letter case, with white space around the "=".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lovidar {

class AttributeSearch {
public:
    // `name`: in lower case, holding a "-" (every attribute this program looks for does).
    explicit AttributeSearch(std::string name);

    struct Value {
        std::size_t start = std::string_view::npos; // npos: no further attribute
        std::size_t end = 0;     // the closing quote, or the text's end when there is none
        bool terminated = false; // the closing quote is there
    };

    // The value of the next attribute of that name that begins at or after `from` and whose
    // value is quoted with '"' or '\''. The name counts where an attribute name can begin:
    // after white space, "/" or a quote. Unquoted values are passed over.
    Value next(std::string_view text, std::size_t from) const;

private:
    std::string m_name;
    std::size_t m_dash; // where the name's "-" stands: it is searched for first
};

} // namespace lovidar
