// Questions about paths on disk that naming asks.
#include "naming/file_tools.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/system_files.h"
#else
#include <sys/stat.h>
#endif

namespace lovidar {

namespace {

enum class Kind { Nothing, Folder, Other };

// The path's own attributes: a symbolic link is not followed, so a dangling one is there too.
Kind kindAt(const std::string& path) {
    // A path with a NUL byte cannot name anything: the system would see only the part before it.
    if (path.find('\0') != std::string::npos)
        return Kind::Nothing;
#ifdef _WIN32
    const DWORD attributes = fileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Kind::Nothing;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    return folder ? Kind::Folder : Kind::Other;
#else
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return Kind::Nothing;
    return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
#endif
}

} // namespace

bool FileTools::fileExists(const std::string& path) {
    return kindAt(path) == Kind::Other;
}

bool FileTools::anythingAt(const std::string& path) {
    return kindAt(path) != Kind::Nothing;
}

} // namespace lovidar
