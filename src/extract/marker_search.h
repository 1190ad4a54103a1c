// Finding one fixed marker in a text, fast: results pages are megabytes long and their
// markers are searched again in every result block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lovidar {

class MarkerSearch {
public:
    explicit MarkerSearch(std::string marker);

    const std::string& marker() const { return m_marker; }

    // Position of the first occurrence that begins at or after from; npos when there is none.
    // An empty marker is found at from itself (when from is inside the text or at its end).
    std::size_t find(std::string_view text, std::size_t from) const;

private:
    std::size_t findByRareByte(std::string_view text, std::size_t from) const;

    std::string m_marker;
    std::size_t m_rareIndex = 0; // the marker byte that is likely rarest in page text
};

} // namespace lovidar
