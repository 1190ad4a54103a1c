// Attribute search: memchr for the "-" of the name, which letters in any case surround, then
// the "=" and the quote after optional white space.
#include "extract/attribute_search.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace lovidar {

namespace {

constexpr auto npos = std::string_view::npos;

bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

AttributeSearch::AttributeSearch(std::string name)
    : m_name(std::move(name)), m_dash(m_name.find('-')) {}

AttributeSearch::Value AttributeSearch::next(std::string_view text, std::size_t from) const {
    const std::size_t length = m_name.size();
    for (std::size_t at = from; at + length <= text.size(); ++at) {
        const void* dash = std::memchr(text.data() + at + m_dash, '-', text.size() - at - m_dash);
        if (dash == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(dash) - text.data()) - m_dash;
        if (at + length > text.size()) {
            break;
        }
        // Most dashes of a page are in class names and styles: the letter after tells.
        if (lower(text[at + m_dash + 1]) != m_name[m_dash + 1]) {
            continue;
        }
        const bool named = std::equal(m_name.begin(), m_name.end(), text.begin() + at,
                                      [](char n, char t) { return n == lower(t); });
        const bool begins = at == 0 || isHtmlSpace(text[at - 1]) || text[at - 1] == '/' ||
                            text[at - 1] == '"' || text[at - 1] == '\'';
        if (!named || !begins) {
            continue;
        }
        std::size_t p = at + length;
        while (p < text.size() && isHtmlSpace(text[p])) {
            ++p;
        }
        if (p == text.size() || text[p] != '=') {
            continue;
        }
        ++p;
        while (p < text.size() && isHtmlSpace(text[p])) {
            ++p;
        }
        if (p == text.size() || (text[p] != '"' && text[p] != '\'')) {
            continue;
        }
        const std::size_t end = text.find(text[p], p + 1);
        return end == npos ? Value{p + 1, text.size(), false} : Value{p + 1, end, true};
    }
    return {};
}

} // namespace lovidar
