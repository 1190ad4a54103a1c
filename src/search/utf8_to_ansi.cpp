// Converts the text of a results page from UTF-8 to the code page in which the tool holds
// all its texts.
#include "search/utf8_to_ansi.h"

#include "extract/utf8_sequence.h"

#include <cstdint>
#include <cstring>

namespace lovidar {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

bool isAscii8(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// Well-formed bytes pass unchanged, so only the ill-formed subparts are rewritten.
std::string cleanUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* run = begin; // start of the well-formed bytes not yet copied
    const auto* at = begin;
    while (at < end) {
        if (end - at >= 8 && isAscii8(at)) {
            at += 8;
            continue;
        }
        if (*at < 0x80) {
            ++at;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = utf8SequenceLength(at, end, &subpart);
        if (length != 0) {
            at += length;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at - run));
        out += kReplacement;
        at += subpart;
        run = at;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
    return out;
}

} // namespace

std::string cleanPageUtf8(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
    }
    return cleanUtf8(bytes);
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
