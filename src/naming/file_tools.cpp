// Questions about paths on disk that naming asks.
#include "naming/file_tools.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <sys/stat.h>
#endif

namespace lovidar {

bool THIFileTools::fileExists(const std::string& path) {
    // A path with a NUL byte cannot name anything: stat would see only the part before it.
    if (path.find('\0') != std::string::npos)
        return false;
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(wideFromAnsi(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
#endif
}

} // namespace lovidar
