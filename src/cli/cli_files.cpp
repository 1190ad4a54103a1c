// lovidar-cli's file and console calls on POSIX.
#include "cli/cli_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lovidar {

// Thin wrappers over the POSIX calls, which leave errno as the system set it for the caller to
// read. Descriptors from openForReading belong to the caller, who gives them back through
// closeFile. Preparing and restoring the console do nothing here.
static_assert(kStdinDescriptor == STDIN_FILENO);

void prepareConsole() {}

void restoreConsole() {}

std::vector<std::string> programArguments(int argc, char** argv) {
    // With an argc of 0 the start stays at argv, which gives an empty list.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

int openForReading(const std::string& name, bool probe) {
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | (probe ? O_NONBLOCK : 0));
}

std::ptrdiff_t readSome(int fd, char* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

void closeFile(int fd) {
    ::close(fd);
}

bool isDirectory(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

bool isAbsolute(const std::string& folder) {
    return folder.front() == '/';
}

std::optional<std::string> currentFolder() {
    std::string current(4096, '\0');
    // ERANGE means the buffer was too small: it doubles from 4096 to 8192 and so on. Another error
    // gives an empty text.
    while (::getcwd(current.data(), current.size()) == nullptr) {
        if (errno != ERANGE)
            return std::string();
        current.resize(current.size() * 2);
    }
    current.resize(std::strlen(current.c_str()));
    return current;
}

} // namespace lovidar
