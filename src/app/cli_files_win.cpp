// lovidar-cli's file and console calls on Windows: names are ANSI code page text.
#include "app/cli_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/windows_text.h"

namespace lovidar {

// Binary mode keeps the C runtime from turning CR LF into LF on standard input and from taking
// Ctrl+Z as its end.
void prepareConsole() {
    ::_setmode(kStdinDescriptor, _O_BINARY);
    ::SetConsoleOutputCP(::GetACP());
    const HANDLE console = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // This fails when standard error is redirected to a file or pipe, and the mode is then left
    // alone.
    if (::GetConsoleMode(console, &mode) != 0)
        ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int openForReading(const std::string& name, bool) {
    const std::wstring wide = wideFromAnsi(name);
    // Sharing all three ways lets other programs write, rename or delete the file while it is open
    // here.
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Saved first, because the attribute query below can overwrite the last error.
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file here; say what POSIX says of it.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file
        // would pass for a folder.
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? EISDIR
                    : errnoFromWindows(error);
        return -1;
    }
    // On success the descriptor owns the handle and closeFile releases both; only on failure must
    // the handle be closed here.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        ::CloseHandle(file);
    return fd;
}

std::ptrdiff_t readSome(int fd, char* buffer, std::size_t size) {
    return ::_read(fd, buffer, static_cast<unsigned>(size));
}

void closeFile(int fd) {
    ::_close(fd);
}

bool isDirectory(int fd) {
    struct _stat64 status {};
    return ::_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

bool isTerminal(std::FILE* stream) {
    return ::_isatty(::_fileno(stream)) != 0;
}

// The folder must not be empty, as front() is read unchecked.
bool isAbsolute(const std::string& folder) {
    return folder.front() == '\\' || folder.front() == '/' ||
           (folder.size() >= 2 && folder[1] == ':');
}

std::string currentFolder() {
    // Given no buffer, the call allocates one with malloc, hence the free below; failure gives an
    // empty string.
    wchar_t* current = ::_wgetcwd(nullptr, 0);
    if (current == nullptr)
        return {};
    std::string text = ansiFromWide(current);
    std::free(current);
    return text;
}

} // namespace lovidar
