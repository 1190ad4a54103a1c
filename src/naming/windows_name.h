// A file name that Windows can create: what it cannot hold, or holds as a device, becomes "_",
// so that no picture is lost to its name. Applied on Windows only, tested everywhere.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

// `name` (one component of a path) with each of < > : " / \ | ? * and every control byte
// replaced by "_", a reserved device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in
// any case, before the first dot and trailing spaces) by "_", and a trailing dot or space by
// "_". Bytes of the ANSI code page above 0x7F stay as they are.
std::string windowsSafeName(std::string_view name);

} // namespace lovidar
