// Comparing ASCII text without regard to case, the same in every locale: schemes and other
// names of the web are ASCII, and the C library's case folding follows the locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace lovidar {

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` begins with `prefix`, ASCII letters of either in any case.
inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return asciiLower(p) == asciiLower(t); });
}

} // namespace lovidar
