// Code page conversions of paths and errno values of Windows error codes.
#include "platform/windows_text.h"

#include <windows.h>

#include <cerrno>

namespace lovidar {

std::wstring wideFromAnsi(std::string_view text) {
    return wideFromCodePage(CP_ACP, text);
}

std::wstring wideFromCodePage(unsigned codePage, std::string_view text) {
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call, without a buffer, only measures; the second fills a string of exactly that
    // size. As the length is passed explicitly, no terminating null is needed or counted. A failed
    // measurement yields an empty string.
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::optional<std::string> ansiFromWide(std::wstring_view text) {
    // An empty text converts to an empty string, which callers can tell from nullopt, the sign of
    // a character that does not fit.
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    // A UTF-8 ANSI code page takes neither the flag nor the default-character report; it lacks
    // only what is no character (an unpaired surrogate), which fails the conversion.
    const bool utf8 = ::GetACP() == CP_UTF8;
    // Without the no-best-fit flag the system would quietly pick a similar letter and report no
    // loss. With it, the default character is used and `replaced` is set.
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL replaced = FALSE;
    BOOL* replacedOut = utf8 ? nullptr : &replaced;
    const int length =
        ::WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, replacedOut);
    // The loss already shows in the measuring call, so nothing is allocated for a name that will
    // be refused.
    if (length <= 0 || replaced != FALSE)
        return std::nullopt;
    std::string ansi(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, flags, text.data(), size, ansi.data(), length, nullptr,
                          replacedOut);
    return ansi;
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The byte count cannot be taken from the UTF-16 length, so it is measured: the euro sign is
    // one unit there but three bytes in UTF-8.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string utf8FromAnsi(std::string_view text) {
    // Goes by way of UTF-16, since the system's conversions have it on one side.
    return utf8FromWide(wideFromAnsi(text));
}

// Several Windows codes share one errno value, so the result cannot be turned back into the
// original code.
int errnoFromWindows(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    // A malformed name is kept apart from a name that is well formed but not found.
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    // Another process has the file open or a part of it locked; the same call may succeed later.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    // Even the code 0 ends up here, so a failure in makeFolder can never return 0, its value for
    // success.
    default:
        return EIO;
    }
}

} // namespace lovidar
