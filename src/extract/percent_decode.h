// URL-decoding of image addresses: "+" becomes a space and every "%" escape one byte, with
// no escape ever rejected.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

// Any two characters after "%" form a byte, hex digits or not (see digitValue in the source);
// an escape cut short by the end keeps its "%" and loses the one character after it.
std::string percentDecode(std::string_view text);

// The first parameter `name` of the address's query, percent-decoded; empty without one.
std::string queryParameter(std::string_view address, std::string_view name);

} // namespace lovidar
