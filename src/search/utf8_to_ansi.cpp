// Converts the text of a results page from UTF-8 to the code page in which the tool holds
// all its texts.
#include "search/utf8_to_ansi.h"

#include "text/utf8.h"

namespace lovidar {

std::string cleanPageUtf8(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
    }
    return wellFormedUtf8(bytes);
}

std::string utf8ToAnsi(std::string_view bytes, std::string_view codePage) {
    std::string text = cleanPageUtf8(bytes);
    if (isUtf8CodePage(codePage)) {
        return text;
    }
    return *codePageFromUtf8(text, codePage, Unmappable::Question);
}

std::string addressToAnsi(std::string_view utf8Address, std::string_view codePage) {
    return *codePageFromUtf8(utf8Address, codePage, Unmappable::PercentEncoded);
}

} // namespace lovidar
