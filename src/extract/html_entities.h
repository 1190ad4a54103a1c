// Decoding of the HTML character references in an attribute value, as results pages of the
// current layout escape the JSON they carry in an attribute.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lovidar {

// Decodes "&quot;", "&amp;", "&apos;", "&lt;", "&gt;" and numeric references ("&#39;",
// "&#x22;") into UTF-8; a numeric reference to no character (0, a surrogate, beyond U+10FFFF)
// gives U+FFFD. Anything else, also a reference without its ";", stays as it is.
std::string decodeHtmlEntities(std::string_view text);

// The character reference that begins at `amp` (an "&") as decodeHtmlEntities decodes it: its
// UTF-8 and where it ends; a size of 0 when that "&" stands for itself.
struct HtmlReference {
    char bytes[4] = {};
    std::size_t size = 0;
    const char* end = nullptr;
};
HtmlReference htmlReferenceAt(const char* amp, const char* end);

// Where in `text` the byte at `decodedOffset` of its decoded form comes from: the start of
// the reference that gave it, or the text's length for the decoded form's end.
std::size_t htmlEntitiesSourceOffset(std::string_view text, std::size_t decodedOffset);

} // namespace lovidar
