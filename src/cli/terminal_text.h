// Text from pages and servers made safe for a terminal: control bytes are shown escaped, so a
// page cannot retitle, clear or otherwise drive the terminal that lovidar-cli prints to.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

// Bytes below 0x20, 0x7F and the UTF-8 forms of U+0080..U+009F (C1 controls, which some
// terminals obey) become "\xHH" per byte; everything else passes unchanged.
std::string escapeControlBytes(std::string_view text);

} // namespace lovidar
