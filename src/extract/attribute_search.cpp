// Attribute search: a search for the "-" of the name together with the letter after it, in
// either case, then the whole name, the "=" and the quote after optional white space.
#include "extract/attribute_search.h"

#include "text/ascii_case.h"

#include <bit>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lovidar {

namespace {

constexpr auto npos = std::string_view::npos;

bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first place at or after `from` where `first` stands with `second` or `secondUpper` right
// after it; the text's length when there is none. Styles hold a "-" every few dozen bytes,
// where a memchr for it alone would stop again and again: pairs are looked for 32 bytes at
// once.
std::size_t findPair(std::string_view text, std::size_t from, char first, char second,
                     char secondUpper) {
    const char* p = text.data() + from;
    const char* const end = text.data() + text.size();
#ifdef __SSE2__
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i seconds = _mm_set1_epi8(second);
    const __m128i secondUppers = _mm_set1_epi8(secondUpper);
    const auto pairs = [&](const char* at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i followed =
            _mm_or_si128(_mm_cmpeq_epi8(next, seconds), _mm_cmpeq_epi8(next, secondUppers));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, firsts), followed)));
    };
    for (; end - p > 32; p += 32) {
        if (const unsigned marks = pairs(p) | pairs(p + 16) << 16) {
            return static_cast<std::size_t>(p - text.data()) +
                   static_cast<std::size_t>(std::countr_zero(marks));
        }
    }
#endif
    while (end - p >= 2) {
        p = static_cast<const char*>(std::memchr(p, first, static_cast<std::size_t>(end - p - 1)));
        if (p == nullptr) {
            break;
        }
        if (p[1] == second || p[1] == secondUpper) {
            return static_cast<std::size_t>(p - text.data());
        }
        ++p;
    }
    return text.size();
}

} // namespace

AttributeSearch::AttributeSearch(std::string name)
    : m_name(std::move(name)), m_dash(m_name.find('-')) {}

AttributeSearch::Value AttributeSearch::next(std::string_view text, std::size_t from) const {
    const std::size_t length = m_name.size();
    const char next = m_name[m_dash + 1];
    for (std::size_t at = from; at + length <= text.size(); ++at) {
        at = findPair(text, at + m_dash, '-', next, upper(next)) - m_dash;
        if (at + length > text.size()) {
            break;
        }
        const bool named = startsWithNoCase(text.substr(at), m_name);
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
