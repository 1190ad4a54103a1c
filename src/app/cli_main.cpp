// lovidar-cli: the command-line front end on the same engine as the window.
#include <QCoreApplication>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_desktop.h"
#include "app/cli_options.h"
#include "app/cli_progress.h"
#include "app/cli_run.h"
#include "app/engine.h"
#include "app/interrupt_watcher.h"
#include "app/terminal_text.h"
#include "build_settings.h"
#include "net/http_global.h"
#include "platform/path_text.h"

using namespace lovidar;

namespace {

#ifdef _WIN32
// Files and the console through the system's own API: the texts are ANSI code page bytes.
constexpr int kStdin = 0;
int openForReading(const std::string& name) {
    const HANDLE file = ::CreateFileW(wideFromAnsi(name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A folder cannot be opened as a file here; say what POSIX says of it.
        const DWORD attributes = ::GetFileAttributesW(wideFromAnsi(name).c_str());
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? EISDIR
                    : errnoFromWindows(::GetLastError());
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        ::CloseHandle(file);
    return fd;
}
int readSome(int fd, char* buffer, std::size_t size) {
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
    return folder.front() == '\\' || folder.front() == '/' ||
           (folder.size() >= 2 && folder[1] == ':');
}
std::string currentFolder() {
    wchar_t* current = ::_wgetcwd(nullptr, 0);
    if (current == nullptr)
        return {};
    std::string text = ansiFromWide(current);
    std::free(current);
    return text;
}
#else
constexpr int kStdin = STDIN_FILENO;
int openForReading(const std::string& name) {
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
}
ssize_t readSome(int fd, char* buffer, std::size_t size) {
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
std::string currentFolder() {
    std::string current(4096, '\0');
    while (::getcwd(current.data(), current.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        current.resize(current.size() * 2);
    }
    current.resize(std::strlen(current.c_str()));
    return current;
}
#endif

// A relative folder is taken against the current folder here, so that it is created with its
// parents like any other (the save folder step never creates a name without a separator).
std::string absoluteFolder(const std::string& folder) {
    if (folder.empty() || isAbsolute(folder))
        return folder;
    const std::string current = currentFolder();
    if (current.empty())
        return folder;
    return current + (current.back() == kPathSeparator ? "" : std::string(1, kPathSeparator)) +
           folder;
}

// The most of a page that is read: an endless source (/dev/zero, a stream that never ends)
// must not take all memory.
constexpr std::size_t kPageLimit = 64 * 1024 * 1024;

struct PageFile {
    std::string text;
    std::optional<std::string> error; // why it could not be read
    bool cut = false;                 // longer than kPageLimit; the text holds the start
};

PageFile readPageFile(const std::string& name) {
    PageFile page;
    const int fd = name == "-" ? kStdin : openForReading(name);
    if (fd < 0) {
        page.error = std::strerror(errno);
        return page;
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // At the limit one byte more tells a cut page from one of exactly that size.
        const std::size_t want = page.text.size() < kPageLimit
                                     ? std::min(buffer.size(), kPageLimit - page.text.size())
                                     : 1;
        const auto n = readSome(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            page.error = std::strerror(errno); // a directory says so here
            break;
        }
        if (n == 0)
            break;
        if (page.text.size() >= kPageLimit) {
            page.cut = true;
            break;
        }
        page.text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (fd != kStdin)
        closeFile(fd);
    return page;
}

// Whether libcurl will be able to read the file; nothing of it is read here.
std::optional<std::string> unreadableFile(const std::string& name) {
#ifdef _WIN32
    const int fd = openForReading(name);
#else
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
#endif
    if (fd < 0)
        return std::strerror(errno);
    const bool directory = isDirectory(fd);
    closeFile(fd);
    if (directory)
        return std::strerror(EISDIR);
    return std::nullopt;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "lovidar-cli: %s\n", message.c_str());
    return CliRun::kUsage;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The page comes in as bytes; the texts go out in the ANSI code page they are held in, and
    // the progress lines redraw themselves with terminal escapes.
    ::_setmode(kStdin, _O_BINARY);
    ::SetConsoleOutputCP(::GetACP());
    const HANDLE console = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD consoleMode = 0;
    if (::GetConsoleMode(console, &consoleMode) != 0)
        ::SetConsoleMode(console, consoleMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#endif
    CliParse parsed = parseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "lovidar-cli: %s\nTry 'lovidar-cli --help' for more information.\n",
                     parsed.error.c_str());
        return CliRun::kUsage;
    }
    parsed.options->folder = absoluteFolder(parsed.options->folder);
    const CliOptions options = *parsed.options;
    if (options.help) {
        std::fputs(cliUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("lovidar-cli %s\n", build::kVersion);
        return 0;
    }
    if (options.cookies) {
        if (auto reason = unreadableFile(*options.cookies))
            return usageError("cannot read the cookies file " +
                              escapeControlBytes(*options.cookies) + ": " + *reason);
    }

    // The watcher reaches the engine and the run only while they exist.
    std::mutex reachMutex;
    Engine* engineToReach = nullptr;
    CliRun* runToReach = nullptr;
    bool runOver = false;
    InterruptWatcher watcher([&](int signal) {
        std::lock_guard lock(reachMutex);
        // Before the run nothing has been written, and reading the page from a terminal may
        // block until end of input: end at once.
        if (!runToReach && !runOver)
            std::_Exit(InterruptWatcher::exitStatus(signal));
        // The run learns of the interrupt first: the aborted fetch returns at once, and the
        // run must then see it rather than end as a finished page.
        if (runToReach)
            runToReach->requestInterrupt(signal);
        if (engineToReach) {
            engineToReach->halt(); // a page being handled starts no download any more
            engineToReach->abortPageFetch();
        }
    });
    HttpGlobal http;
    QCoreApplication app(argc, argv);

    PageFile page;
    if (options.pageFile) {
        page = readPageFile(*options.pageFile);
        if (page.error)
            return usageError("cannot read the page file " + escapeControlBytes(*options.pageFile) +
                              ": " + *page.error);
        if (page.cut)
            std::fprintf(stderr,
                         "lovidar-cli: page file %s: cut off after %zu bytes, the most "
                         "a page may have; the part read is used\n",
                         escapeControlBytes(*options.pageFile).c_str(), page.text.size());
    }
    CliDesktop desktop;
    desktop.setPageText(std::move(page.text));

    const std::string digits = std::to_string(options.digits);
    Engine::Fields fields;
    fields.saveFolder = [&] { return options.folder; };
    fields.prefix = [&] { return options.prefix; };
    fields.digitCount = [&] { return digits; };
    fields.startNumber = [&] { return options.first; };
    fields.onlyUrls = [&] { return options.onlyUrls; };
    fields.keepNames = [&] { return options.keepNames; };
    Engine engine(fields, Engine::Services{desktop, desktop, desktop, nullptr, nullptr});
    engine.searchAddress().setText(options.resultsAddress(engine.searchAddress().text()));
    if (options.cookies)
        engine.pageSource().pageGetter().setCookieFile(*options.cookies);
    // One run of the command line is one run into the folder, however many pages it takes.
    engine.setFolderHeldUntilExit(true);
    // The list's start-up entry is the window's; here it would be handed out as an address
    // by the page file road, which does not clear the list.
    engine.urlList().clear();
    // The counter advances before every name: N - 1 gives N to the first picture.
    engine.counter().reset(options.first - 1);

    CliProgress::Mode mode = options.quiet        ? CliProgress::Mode::Quiet
                             : isTerminal(stderr) ? CliProgress::Mode::Terminal
                                                  : CliProgress::Mode::Lines;
    CliProgress progress(mode, Engine::kSlotCount);
    CliRun run(options, engine, progress);
    if (page.cut)
        run.setPageCut();
    int exitCode = 0;
    QObject::connect(&run, &CliRun::finished, &app, [&](int code) {
        exitCode = code;
        app.exit(code);
    });
    {
        std::lock_guard lock(reachMutex);
        engineToReach = &engine;
        runToReach = &run;
    }
    run.start();
    app.exec();
    {
        std::lock_guard lock(reachMutex);
        engineToReach = nullptr;
        runToReach = nullptr;
        runOver = true;
    }
    // The engine goes before the program ends: its slots join their workers and only then
    // remove the files of the downloads an interrupt abandoned.
    return exitCode;
}
