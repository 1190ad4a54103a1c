// lovidar-cli: the command-line front end on the same engine as the window.
#include <QCoreApplication>
#include <QMetaObject>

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
#include "app/cli_files.h"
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
    const int fd = name == "-" ? kStdinDescriptor : openForReading(name);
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
    if (fd != kStdinDescriptor)
        closeFile(fd);
    return page;
}

// Whether libcurl will be able to read the file; nothing of it is read here.
std::optional<std::string> unreadableFile(const std::string& name) {
    const int fd = openForReading(name, true);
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
    prepareConsole();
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
    if (options.samePicture)
        engine.pageSource().setYield(PageSource::Yield::SearchedPictureCopies);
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
