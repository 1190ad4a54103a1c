// Questions about paths on disk that naming asks.
#pragma once

#include <string>

namespace lovidar {

class THIFileTools {
public:
    // Yes for anything that exists and is not a folder; no for a folder, for nothing, and for
    // a path that cannot be queried at all. Only the path's attributes are looked up.
    static bool fileExists(const std::string& path);
};

} // namespace lovidar
