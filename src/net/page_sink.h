// Where a body fetched into memory goes (a results page): kept whole, up to kPageLimit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/transfer_limits.h"

namespace lovidar {

class PageSink {
public:
    // The bytes the page may still take; a part larger than this makes the page too large.
    std::size_t room() const { return kPageLimit - m_text.size(); }
    void take(std::string_view part) { m_text.append(part); }
    std::string_view text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace lovidar
