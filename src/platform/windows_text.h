// The Windows side of the tool's texts: paths held as ANSI code page bytes reach the system
// through its wide-character API, and system error codes are told as errno values.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace lovidar {

// ANSI code page bytes to UTF-16, for the wide-character file API, so that a Cyrillic folder
// works whatever the process's narrow file API would make of it.
std::wstring wideFromAnsi(std::string_view text);
std::string ansiFromWide(std::wstring_view text);
// ANSI code page bytes as UTF-8, for files that are UTF-8 on every system.
std::string utf8FromAnsi(std::string_view text);
// The errno value closest to a GetLastError code (EIO where none fits).
int errnoFromWindows(unsigned long error);

} // namespace lovidar

#endif
