// The files a save folder holds as they stand, for the records that must name only those.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

namespace lovidar {

// The names of the regular files in `folder` (the save folder's text), links and everything
// else left out; none when the folder cannot be listed.
std::optional<std::unordered_set<std::string>> regularFileNames(const std::string& folder);

} // namespace lovidar
