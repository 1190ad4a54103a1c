// Questions about paths on disk that naming asks.
#include "naming/file_tools.h"

#include "platform/system_files.h"

namespace lovidar {

bool THIFileTools::fileExists(const std::string& path) {
    // A path with a NUL byte cannot name anything: stat would see only the part before it.
    if (path.find('\0') != std::string::npos)
        return false;
    return pathKind(path) == PathKind::OtherFile;
}

} // namespace lovidar
