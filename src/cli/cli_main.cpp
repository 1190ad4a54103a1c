// lovidar-cli: the command-line front end on the same engine as the window.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "cli/cli_desktop.h"
#include "cli/cli_files.h"
#include "cli/cli_options.h"
#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "cli/cli_upload.h"
#include "cli/cli_usage.h"
#include "cli/interrupt_watcher.h"
#include "cli/landing_watch.h"
#include "cli/terminal_text.h"
#include "engine/engine.h"
#include "net/http_global.h"
#include "net/transfer_limits.h"
#include "platform/code_page.h"
#include "platform/path_text.h"
#include "search/picture_upload.h"
#include "search/upload_answer.h"
#include "search/utf8_to_ansi.h"

using namespace lovidar;

namespace {

// The console is the shell's too: what the program changed of it is given back on every way
// out, also when an interrupt ends the program at once.
struct ConsoleInUse {
    ConsoleInUse() { prepareConsole(); }
    ~ConsoleInUse() { restoreConsole(); }
    ConsoleInUse(const ConsoleInUse&) = delete;
    ConsoleInUse& operator=(const ConsoleInUse&) = delete;
};

[[noreturn]] void endAtOnce(int status) {
    restoreConsole();
    std::_Exit(status);
}

// A text made of the arguments (UTF-8) as the console shows the program's texts.
std::string shown(const std::string& text) {
    return *codePageFromUtf8(text, kSystemCodePage, Unmappable::Question);
}

std::string cannotName(const std::string& what, const std::string& name) {
    return "cannot use " + what + " " + escapeControlBytes(name) +
           ": the system's code page lacks a character of its name";
}

// The arguments arrive as UTF-8 (on Windows read wide); the tool holds its texts in the
// system's code page. A name that code page cannot hold is refused rather than given a
// look-alike, which would name another file; an address keeps such a character percent-encoded
// as UTF-8, as it goes on the wire. Words of --query and --like are in the address already.
// The refusal is said in UTF-8, as the arguments were.
std::optional<std::string> holdAsToolText(CliOptions& options) {
    const auto hold = [](std::string& name) {
        std::optional<std::string> held =
            codePageFromUtf8(name, kSystemCodePage, Unmappable::Refused);
        if (held)
            name = std::move(*held);
        return held.has_value();
    };
    if (!hold(options.folder))
        return cannotName("the folder", options.folder);
    if (!hold(options.prefix))
        return cannotName("the prefix", options.prefix);
    for (std::optional<std::string>* file :
         {&options.pageFile, &options.cookies, &options.pictureFile})
        if (*file && !hold(**file))
            return cannotName("the file", **file);
    if (options.address)
        options.address = addressToAnsi(*options.address);
    return std::nullopt;
}

// A relative folder is taken against the current folder here, so that it is created with its
// parents like any other (the save folder step never creates a name without a separator).
// None when the current folder's name cannot be held as the tool's text.
std::optional<std::string> absoluteFolder(const std::string& folder) {
    if (folder.empty() || isAbsolute(folder))
        return folder;
    const std::optional<std::string> current = currentFolder();
    if (!current)
        return std::nullopt;
    if (current->empty())
        return folder;
    return *current + (current->back() == kPathSeparator ? "" : std::string(1, kPathSeparator)) +
           folder;
}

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

// What sending the picture file of --like or --same came to.
struct SentPicture {
    std::optional<int> exitCode; // the program ends with it, its line said
    std::string resultsAddress;
    std::string pictureAddress; // the service's own copy of it
};

// Sends the picture made ready to the service; `reach` lets an interrupt abort it.
SentPicture sendPicture(const CliOptions& options, PictureForUpload picture, CliProgress& progress,
                        const std::function<void(PictureUpload*)>& reach,
                        const std::function<int()>& interruptedBy) {
    PictureUpload upload(options.service);
    if (options.cookies)
        upload.setCookieFile(*options.cookies);
    // A call that fails in passing is made again, as a results page is asked for again.
    upload.setRetryRule(RetryRule{});
    upload.setRetryNotice([&](const HttpOutcome& failed, std::chrono::milliseconds pause) {
        if (options.quiet)
            return;
        progress.uploadEnded();
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(pause).count();
        std::fprintf(stderr, "upload: %s; sending again in %lld s\n",
                     escapeControlBytes(describeFailure(failed)).c_str(),
                     static_cast<long long>(seconds));
    });
    upload.setSendProgress(
        [&](std::uint64_t sent, std::uint64_t total) { progress.uploadSent(sent, total); });
    progress.uploadStarted({*options.pictureFile, picture.width, picture.height,
                            picture.jpeg.size(), picture.fileWidth, picture.fileHeight,
                            picture.fileBytes});
    reach(&upload);
    const PictureUpload::Outcome outcome = upload.send(std::move(picture));
    reach(nullptr);
    progress.uploadEnded();

    using Failure = PictureUpload::Outcome::Failure;
    SentPicture sent;
    if (outcome.failure == Failure::Stopped) {
        sent.exitCode = InterruptWatcher::exitStatus(interruptedBy());
    } else if (outcome.failure == Failure::Captcha) {
        std::fprintf(stderr, "the service answered the picture with its check\n%s\n",
                     CliRun::kCaptchaText);
        sent.exitCode = CliRun::kCaptcha;
    } else if (outcome.failure != Failure::None) {
        std::fprintf(stderr, "%s\n", uploadFailureText(outcome).c_str());
        sent.exitCode = CliRun::kPageFailed;
    }
    sent.resultsAddress = outcome.resultsAddress;
    sent.pictureAddress = outcome.pictureAddress;
    return sent;
}

} // namespace

int main(int argc, char** argv) {
    const ConsoleInUse console;
    CliParse parsed = parseCliOptions(programArguments(argc, argv));
    if (parsed.options) {
        const std::string given = parsed.options->folder;
        std::optional<std::string> refused = holdAsToolText(*parsed.options);
        std::optional<std::string> folder;
        if (!refused && !(folder = absoluteFolder(parsed.options->folder)))
            refused = "cannot use the folder " + escapeControlBytes(given) +
                      ": the system's code page lacks a character of the current folder's name";
        if (refused) {
            parsed.options.reset();
            parsed.error = *refused;
        } else {
            parsed.options->folder = *folder;
        }
    }
    if (!parsed.options) {
        std::fprintf(stderr, "lovidar-cli: %s\nTry 'lovidar-cli --help' for more information.\n",
                     shown(parsed.error).c_str());
        return CliRun::kUsage;
    }
    CliOptions options = *parsed.options;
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

    // The watcher reaches the upload, the engine and the run only while they exist.
    std::mutex reachMutex;
    PictureUpload* uploadToReach = nullptr;
    int uploadInterrupt = 0;
    Engine* engineToReach = nullptr;
    CliRun* runToReach = nullptr;
    bool runOver = false;
    InterruptWatcher watcher([&](int signal) {
        std::lock_guard lock(reachMutex);
        // The upload returns at once, and the program ends with the signal's status.
        if (uploadToReach) {
            uploadInterrupt = signal;
            uploadToReach->abort();
            return;
        }
        // Before the run nothing has been written, and reading the page from a terminal may
        // block until end of input: end at once.
        if (!runToReach && !runOver)
            endAtOnce(InterruptWatcher::exitStatus(signal));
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
    // A damaged picture is said in one line of the program's own, not in Qt's words too.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));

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
    CliProgress::Mode mode = options.quiet        ? CliProgress::Mode::Quiet
                             : isTerminal(stderr) ? CliProgress::Mode::Terminal
                                                  : CliProgress::Mode::Lines;
    CliProgress progress(mode, options.jobs);

    // A picture file is read and made ready before anything is sent; one that gives nothing
    // to send is a bad option.
    std::string serviceCopy;
    if (options.pictureFile) {
        PictureForUpload picture = preparePictureForUpload(*options.pictureFile);
        if (picture.problem != PictureForUpload::Problem::None)
            return usageError(pictureProblemText(*options.pictureFile, picture));
        const SentPicture sent = sendPicture(
            options, std::move(picture), progress,
            [&](PictureUpload* upload) {
                std::lock_guard lock(reachMutex);
                uploadToReach = upload;
            },
            [&] {
                std::lock_guard lock(reachMutex);
                return uploadInterrupt;
            });
        if (sent.exitCode)
            return *sent.exitCode;
        options.address = sent.resultsAddress;
        serviceCopy = sent.pictureAddress;
    }
    CliDesktop desktop;
    LandingWatch landing;

    const std::string digits = std::to_string(options.digits);
    Engine::Fields fields;
    fields.saveFolder = [&] { return options.folder; };
    fields.prefix = [&] { return options.prefix; };
    fields.digitCount = [&] { return digits; };
    fields.startNumber = [&] { return options.first; };
    fields.onlyUrls = [&] { return options.onlyUrls; };
    fields.keepNames = [&] { return options.keepNames; };
    Engine engine(
        fields,
        Engine::Services{desktop, desktop, options.pictureFile ? &landing : nullptr, nullptr},
        options.jobs);
    engine.searchAddress().setText(options.resultsAddress(engine.searchAddress().text()));
    if (options.samePicture)
        engine.pageSource().setYield(PageSource::Yield::SearchedPictureCopies);
    // The service's own copy of the picture sent is no result.
    if (!serviceCopy.empty())
        engine.pageSource().setLeftOut([serviceCopy](const std::string& address) {
            return isServiceCopy(address, serviceCopy);
        });
    if (options.cookies)
        engine.pageSource().pageGetter().setCookieFile(*options.cookies);
    // One run of the command line is one run into the folder, however many pages it takes.
    engine.setFolderHeldUntilExit(true);
    // The list's start-up entry is the window's; here it would be handed out as an address
    // by the page file road, which does not clear the list.
    engine.urlList().clear();
    // The counter advances before every name: N - 1 gives N to the first picture.
    engine.counter().reset(options.first - 1);

    CliRun run(options, engine, progress);
    if (options.pictureFile)
        run.setLandingWatch(&landing);
    if (options.pageFile)
        run.setPageFileText(std::move(page.text), page.cut);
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
