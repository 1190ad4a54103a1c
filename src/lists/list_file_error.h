// Why a list file could not be read or written: an errno value, or one of the list files' own
// refusals. Each front end words them in its own language.
#pragma once

namespace lovidar {

// The refusals are negative, so that no errno value is ever taken for one.
inline constexpr int kForeignLink = -1;    // a symbolic link that another user owns
inline constexpr int kNotRegularFile = -2; // a FIFO, a device or a socket in the file's place

} // namespace lovidar
