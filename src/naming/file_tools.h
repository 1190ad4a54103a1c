// Questions about paths on disk that naming asks.
#pragma once

#include <string>

namespace lovidar {

class FileTools {
public:
    // Yes for anything that exists and is not a folder, a symbolic link included whatever it
    // points to (a dangling one too); no for a folder, for nothing, and for a path that cannot
    // be queried at all. Only the path's own attributes are looked up.
    static bool fileExists(const std::string& path);
    // Yes for anything at all at the path, a folder or a dangling link included.
    static bool anythingAt(const std::string& path);
};

} // namespace lovidar
