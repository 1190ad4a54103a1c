// lovidar-cli's --help text.
#pragma once

#include <string>

namespace lovidar {

// The complete --help text.
std::string cliUsage();

} // namespace lovidar
