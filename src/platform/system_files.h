// The file calls on names held as text of the tool's code page, one place for each. On Windows
// every name reaches the system through its wide-character API, turned into UTF-16 from the
// ANSI code page here: a narrow call (also std::filesystem's, which mingw's libstdc++ reads in
// the C locale) would take the bytes for other letters and miss a Cyrillic name.
#pragma once

#include <string>

namespace lovidar {

enum class PathKind { Missing = 0, Folder = 1, OtherFile = 2 };

// What the path names, links followed; Missing also for the empty path.
PathKind pathKind(const std::string& path);
// Removes a file; false with errno set when it could not.
bool removeFile(const std::string& path);
// Creates one folder, its parent existing; 0, or why not as an errno value.
int makeFolder(const std::string& path);

#ifdef _WIN32
// CreateFileW on the name (a HANDLE; INVALID_HANDLE_VALUE with the system's last error set).
void* openFile(const std::string& path, unsigned long access, unsigned long share,
               unsigned long disposition, unsigned long flags);
// GetFileAttributesW on the name.
unsigned long fileAttributes(const std::string& path);
// MoveFileExW on the names, replacing what `to` names and on disk when it returns.
bool replaceFile(const std::string& from, const std::string& to);
// MoveFileExW on the names, never replacing: false (the last error set) when `to` is taken.
bool renameFile(const std::string& from, const std::string& to);
#endif

} // namespace lovidar
