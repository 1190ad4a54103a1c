// The bytes of JSON syntax that the scanner's parts share: digits, and the quote a string
// begins with, which an attribute value may write as a character reference.
#pragma once

#include "extract/html_entities.h"
#include "extract/json_scanner.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace lovidar::json_syntax {

inline constexpr std::string_view kQuoteReference = "&quot;";

inline bool isQuoteReference(const char* at, const char* end) {
    return static_cast<std::size_t>(end - at) >= kQuoteReference.size() &&
           std::memcmp(at, kQuoteReference.data(), kQuoteReference.size()) == 0;
}

// The length of a reference to a quote other than "&quot;" at `at`, 0 for any other.
inline std::size_t referencedQuoteLength(const char* at, const char* end) {
    const HtmlReference reference = htmlReferenceAt(at, end);
    return reference.size == 1 && reference.bytes[0] == '"'
               ? static_cast<std::size_t>(reference.end - at)
               : 0;
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace lovidar::json_syntax

namespace lovidar {

// The length of the quote at `at`: a '"', or in an attribute value a reference to one; 0 when
// there is none. Every string of an attribute value begins with one: kept short to be inlined.
inline std::size_t JsonScanner::quoteLength(const char* at) const {
    if (*at == '"') {
        return 1;
    }
    if (m_form != Form::HtmlAttribute || *at != '&') {
        return 0;
    }
    using namespace json_syntax;
    return isQuoteReference(at, m_end) ? kQuoteReference.size() : referencedQuoteLength(at, m_end);
}

} // namespace lovidar
