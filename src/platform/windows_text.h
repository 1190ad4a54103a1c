// The Windows side of the tool's texts: paths held as ANSI code page bytes reach the system
// through its wide-character API, and system error codes are told as errno values.
#pragma once

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace lovidar {

// ANSI code page bytes to UTF-16, for the wide-character API, so that a Cyrillic folder works
// whatever the process's narrow file API would make of it.
std::wstring wideFromAnsi(std::string_view text);
// Text of any code page (a Windows number: CP_UTF8, 1251) to UTF-16.
std::wstring wideFromCodePage(unsigned codePage, std::string_view text);
// UTF-16 from the system (a path, an argument) to ANSI code page bytes; empty when the code
// page lacks one of its characters. No look-alike is taken: "Jörg" made "Jorg" would name
// another folder.
std::optional<std::string> ansiFromWide(std::wstring_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);
// ANSI code page bytes as UTF-8, for files that are UTF-8 on every system.
std::string utf8FromAnsi(std::string_view text);
// The errno value closest to a GetLastError code (EIO where none fits).
int errnoFromWindows(unsigned long error);

} // namespace lovidar

#endif
