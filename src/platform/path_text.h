// How local paths are spelled on this system: the separator that the file name patterns, the
// list file names and the folder creation use.
#pragma once

#include <string_view>

namespace lovidar {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// Where createFolders cuts a path into its parent and its last level.
inline constexpr std::string_view kParentCuts = "\\:";
// What ends a folder or file name in a path: Windows takes "/" as a separator too.
inline constexpr std::string_view kNameEnds = "\\/";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kParentCuts = "/";
inline constexpr std::string_view kNameEnds = "/";
#endif

} // namespace lovidar
