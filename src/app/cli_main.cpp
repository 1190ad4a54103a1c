// lovidar-cli: the command-line front end on the same engine as the window.
#include <QCoreApplication>
#include <QMetaObject>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli_desktop.h"
#include "app/cli_options.h"
#include "app/cli_progress.h"
#include "app/cli_run.h"
#include "app/engine.h"
#include "app/interrupt_watcher.h"
#include "net/http_global.h"

using namespace lovidar;

namespace {

// A relative folder is taken against the current folder here, so that it is created with its
// parents like any other (the save folder step never creates a name without "/").
std::string absoluteFolder(const std::string& folder) {
    if (folder.empty() || folder.front() == '/')
        return folder;
    std::string current(4096, '\0');
    while (::getcwd(current.data(), current.size()) == nullptr) {
        if (errno != ERANGE)
            return folder;
        current.resize(current.size() * 2);
    }
    current.resize(std::strlen(current.c_str()));
    return current + (current.back() == '/' ? "" : "/") + folder;
}

bool readPageFile(const std::string& name, std::string& text) {
    if (name == "-") {
        std::ostringstream all;
        all << std::cin.rdbuf();
        text = all.str();
        return !std::cin.bad();
    }
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    CliParse parsed = parseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "lovidar-cli: %s\n%s%s", parsed.error.c_str(),
                     parsed.showUsage ? "\n" : "", parsed.showUsage ? kCliUsage : "");
        return CliRun::kUsage;
    }
    parsed.options->folder = absoluteFolder(parsed.options->folder);
    const CliOptions options = *parsed.options;
    if (options.help) {
        std::fputs(kCliUsage, stdout);
        return 0;
    }

    // The watcher reaches the engine and the run only while they exist.
    std::mutex reachMutex;
    Engine* engineToReach = nullptr;
    CliRun* runToReach = nullptr;
    bool runOver = false;
    InterruptWatcher watcher([&] {
        std::lock_guard lock(reachMutex);
        // Before the run nothing has been written, and reading the page from a terminal may
        // block until end of input: end at once.
        if (!runToReach && !runOver)
            std::_Exit(CliRun::kInterrupted);
        // The run learns of the interrupt first: the aborted fetch returns at once, and the
        // run must then see it rather than end as a finished page.
        if (runToReach)
            runToReach->requestInterrupt();
        if (engineToReach) {
            engineToReach->halt(); // a page being handled starts no download any more
            engineToReach->abortPageFetch();
        }
    });
    HttpGlobal http;
    QCoreApplication app(argc, argv);

    std::string pageText;
    if (options.pageFile && !readPageFile(*options.pageFile, pageText)) {
        std::fprintf(stderr, "lovidar-cli: cannot read the page file %s\n",
                     options.pageFile->c_str());
        return CliRun::kUsage;
    }
    CliDesktop desktop;
    desktop.setPageText(std::move(pageText));

    const std::string digits = std::to_string(options.digits);
    Engine::Fields fields;
    fields.saveFolder = [&] { return options.folder; };
    fields.prefix = [&] { return options.prefix; };
    fields.digitCount = [&] { return digits; };
    fields.startNumber = [&] { return options.first; };
    fields.onlyUrls = [&] { return options.onlyUrls; };
    fields.keepNames = [&] { return options.keepNames; };
    Engine engine(fields, Engine::Services{desktop, desktop, desktop, nullptr, nullptr});
    // One run of the command line is one run into the folder, however many pages it takes.
    engine.setFolderHeldUntilExit(true);
    if (options.address)
        engine.searchAddress().setText(*options.address);
    // The list's start-up entry is the window's; here it would be handed out as an address
    // by the page file road, which does not clear the list.
    engine.urlList().clear();
    // The counter advances before every name: N - 1 gives N to the first picture.
    engine.counter().reset(options.first - 1);

    CliProgress::Mode mode = options.quiet           ? CliProgress::Mode::Quiet
                             : isatty(STDERR_FILENO) ? CliProgress::Mode::Terminal
                                                     : CliProgress::Mode::Lines;
    CliProgress progress(mode, Engine::kSlotCount);
    CliRun run(options, engine, progress);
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
    return exitCode;
}
