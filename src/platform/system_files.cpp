// The file calls on names held as text of the tool's code page: POSIX calls take the bytes,
// Windows' wide-character calls take them turned into UTF-16 from the ANSI code page.
#include "platform/system_files.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lovidar {

#ifdef _WIN32

PathKind pathKind(const std::string& path) {
    if (path.empty())
        return PathKind::Missing;
    const DWORD attributes = fileAttributes(path);
    // Any failure counts as Missing, including a path that exists but may not be queried.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::OtherFile;
}

bool removeFile(const std::string& path) {
    if (::DeleteFileW(wideFromAnsi(path).c_str()) != 0)
        return true;
    // The Windows code is translated so that callers find the reason in errno on both platforms.
    errno = errnoFromWindows(::GetLastError());
    return false;
}

int makeFolder(const std::string& path) {
    if (::CreateDirectoryW(wideFromAnsi(path).c_str(), nullptr) != 0)
        return 0;
    // The reason is returned and errno left alone. A folder that already exists gives EEXIST, the
    // same value that mkdir reports.
    return errnoFromWindows(::GetLastError());
}

void* openFile(const std::string& path, unsigned long access, unsigned long share,
               unsigned long disposition, unsigned long flags) {
    // The null security attributes also mean that child processes do not inherit the handle.
    return ::CreateFileW(wideFromAnsi(path).c_str(), access, share, nullptr, disposition, flags,
                         nullptr);
}

unsigned long fileAttributes(const std::string& path) {
    return ::GetFileAttributesW(wideFromAnsi(path).c_str());
}

bool replaceFile(const std::string& from, const std::string& to) {
    // No copying is allowed, so a move to another volume fails instead of turning into a copy that
    // could stop halfway.
    return ::MoveFileExW(wideFromAnsi(from).c_str(), wideFromAnsi(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool renameFile(const std::string& from, const std::string& to) {
    // With no flags set, an existing target or one on another volume makes the call fail.
    return ::MoveFileExW(wideFromAnsi(from).c_str(), wideFromAnsi(to).c_str(), 0) != 0;
}

#else

PathKind pathKind(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as Missing.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::OtherFile;
}

bool removeFile(const std::string& path) {
    // unlink takes away a link itself and leaves its target in place.
    return ::unlink(path.c_str()) == 0;
}

int makeFolder(const std::string& path) {
    // The process's umask trims the mode: with 022 the folder gets 0755. errno is read only after
    // a failure, since success does not reset it.
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

#endif

} // namespace lovidar
