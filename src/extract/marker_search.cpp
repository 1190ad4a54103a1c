// Marker search: memchr for the marker's likely rarest byte, then a compare. On page text the
// rare byte (an apostrophe, an underscore) lets memchr skip whole result blocks at once.
#include "extract/marker_search.h"

#include <cstring>
#include <utility>

namespace lovidar {

namespace {

constexpr auto npos = std::string_view::npos;

// A rough rank of how common a byte is in HTML with embedded JSON and URLs: higher is more
// common. Only speed depends on it, never a result.
int commonness(unsigned char c) {
    const auto isOneOf = [c](std::string_view set) {
        return set.find(static_cast<char>(c)) != npos;
    };
    if ((c >= 'a' && c <= 'z') || c == ' ') {
        return 7;
    }
    if (c >= '0' && c <= '9') {
        return 6;
    }
    if (isOneOf("\":,/.=<>-")) {
        return 5;
    }
    if (isOneOf("\t\r\n") || (c >= 'A' && c <= 'Z') || c >= 0x80) {
        return 4; // line breaks, capitals, UTF-8 text
    }
    if (isOneOf("{}[]()+%?&")) {
        return 3;
    }
    if (c == '\'') {
        return 1; // HTML quotes its attributes with double quotes
    }
    return c < 0x20 || c == 0x7f ? 0 : 2;
}

const void* searchBytes(const char* base, std::size_t length, std::string_view marker) {
#ifdef __GLIBC__
    return ::memmem(base, length, marker.data(), marker.size());
#else
    const std::string_view text(base, length);
    const std::size_t at = text.find(marker);
    return at == npos ? nullptr : base + at;
#endif
}

} // namespace

MarkerSearch::MarkerSearch(std::string marker) : m_marker(std::move(marker)) {
    for (std::size_t i = 1; i < m_marker.size(); ++i) {
        if (commonness(static_cast<unsigned char>(m_marker[i])) <
            commonness(static_cast<unsigned char>(m_marker[m_rareIndex]))) {
            m_rareIndex = i;
        }
    }
}

std::size_t MarkerSearch::find(std::string_view text, std::size_t from) const {
    if (from > text.size() || text.size() - from < m_marker.size()) {
        return npos;
    }
    if (m_marker.empty()) {
        return from;
    }
    if (m_marker.size() == 1) {
        const void* hit = std::memchr(text.data() + from, m_marker.front(), text.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
    }
    return findByRareByte(text, from);
}

std::size_t MarkerSearch::findByRareByte(std::string_view text, std::size_t from) const {
    const std::size_t length = m_marker.size();
    const std::size_t lastStart = text.size() - length;
    const char rare = m_marker[m_rareIndex];
    // When the "rare" byte turns out to be common in this text, the general search takes over,
    // so that a text full of near-misses costs no more than that search.
    constexpr std::size_t kTrialMisses = 64;
    std::size_t misses = 0;
    std::size_t windowStart = from;
    std::size_t pos = from;
    while (pos <= lastStart) {
        const char* base = text.data() + pos + m_rareIndex;
        const void* hit = std::memchr(base, rare, lastStart - pos + 1);
        if (hit == nullptr) {
            return npos;
        }
        const std::size_t start =
            static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) - m_rareIndex;
        if (std::memcmp(text.data() + start, m_marker.data(), length) == 0) {
            return start;
        }
        pos = start + 1;
        if (++misses == kTrialMisses) {
            if ((pos - windowStart) / misses < 4 * length) {
                const void* found = searchBytes(text.data() + pos, text.size() - pos, m_marker);
                return found
                           ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                           : npos;
            }
            misses = 0;
            windowStart = pos;
        }
    }
    return npos;
}

} // namespace lovidar
