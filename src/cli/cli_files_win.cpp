// lovidar-cli's file and console calls on Windows: names are ANSI code page text.
#include "cli/cli_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/system_files.h"
#include "platform/windows_text.h"

namespace lovidar {

namespace {

// The console as lovidar-cli found it: the console is the shell's too, which would go on with
// another code page and another mode after the program has ended.
struct ConsoleState {
    // Guards all the fields below, since restoreConsole may be called from two threads.
    std::mutex mutex;
    // True between prepareConsole and the first restoreConsole; the saved values below count only
    // then.
    bool prepared = false;
    UINT outputCodePage = 0;
    HANDLE errorHandle = nullptr;
    DWORD errorMode = 0;
    // Set only if the new mode was really applied, so that a mode never changed is not written
    // back.
    bool modeChanged = false;
};

// Built at the first call, which the language makes safe against two threads arriving together.
ConsoleState& consoleState() {
    static ConsoleState state;
    return state;
}

} // namespace

void prepareConsole() {
    ::_setmode(kStdinDescriptor, _O_BINARY);
    ConsoleState& state = consoleState();
    std::lock_guard lock(state.mutex);
    // Read before it is changed, as this is the value that restoreConsole puts back.
    state.outputCodePage = ::GetConsoleOutputCP(); // 0 without a console
    if (state.outputCodePage != 0)
        ::SetConsoleOutputCP(::GetACP());
    state.errorHandle = ::GetStdHandle(STD_ERROR_HANDLE);
    // Fails when standard error is not a console, for example when it is redirected to a file; the
    // mode is then left alone here and on restoring.
    if (::GetConsoleMode(state.errorHandle, &state.errorMode) != 0)
        state.modeChanged =
            ::SetConsoleMode(state.errorHandle,
                             state.errorMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    state.prepared = true;
}

void restoreConsole() {
    ConsoleState& state = consoleState();
    std::lock_guard lock(state.mutex);
    // Covers a call without prepareConsole as well as a second call, which waits at the lock until
    // the first is done.
    if (!state.prepared)
        return;
    if (state.outputCodePage != 0)
        ::SetConsoleOutputCP(state.outputCodePage);
    if (state.modeChanged)
        ::SetConsoleMode(state.errorHandle, state.errorMode);
    state.prepared = false;
}

// Ignores the narrow arguments and splits the process's wide command line again. If that fails the
// list is empty, as if no arguments were given.
std::vector<std::string> programArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return arguments;
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

int openForReading(const std::string& name, bool) {
    const HANDLE file =
        openFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        // Kept at once, because the attribute query below may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file here; say what POSIX says of it.
        const DWORD attributes = fileAttributes(name);
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? EISDIR
                    : errnoFromWindows(error);
        return -1;
    }
    // On success the descriptor owns the handle, and closeFile releases both. On failure the
    // handle is still ours and has to be closed here. Binary mode keeps line ends and Ctrl-Z bytes
    // as they are.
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

bool isAbsolute(const std::string& folder) {
    // A colon in second place is enough, so "C:pics" counts as absolute just like "C:\pics" and
    // gets no current folder put in front.
    return folder.front() == '\\' || folder.front() == '/' ||
           (folder.size() >= 2 && folder[1] == ':');
}

std::optional<std::string> currentFolder() {
    // With a null buffer the runtime allocates the text with malloc, hence the free below.
    wchar_t* current = ::_wgetcwd(nullptr, 0);
    if (current == nullptr)
        return std::string();
    // May hold nothing, which differs from the empty text returned above when the folder cannot be
    // told.
    std::optional<std::string> text = ansiFromWide(current);
    std::free(current);
    return text;
}

} // namespace lovidar
