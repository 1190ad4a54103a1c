// One run of lovidar-cli: handles the results pages one after another on the engine (a page
// is done when its list is exhausted and every slot is idle), then reports and ends.
#pragma once

#include <QObject>

#include <atomic>
#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace lovidar {

class CliProgress;
class Engine;
class LandingWatch;
struct FolderProblem;
struct ListSaveFailure;

class CliRun : public QObject {
    Q_OBJECT
public:
    // Exit statuses besides 0 and those of the ending signals (InterruptWatcher::exitStatus).
    static constexpr int kNoSaveFolder = 2;
    static constexpr int kCaptcha = 3;
    static constexpr int kPageFailed = 4;
    // A list file could not be read (nothing was handed out into the folder) or saved.
    static constexpr int kListFileFailed = 5;
    static constexpr int kUsage = 64;
    // Said after the summary of a run that the service answered with its check.
    static constexpr const char* kCaptchaText =
        "The search service answered with its \"I am not a robot\" check. Open the address in a "
        "browser and pass the check. Then either save the results page and give it to the "
        "program with --page-file FILE, or export the browser's cookies into a file (Netscape "
        "format) and give it with --cookies FILE.";

    CliRun(CliOptions options, Engine& engine, CliProgress& progress);

    void start(); // the first page follows from the event loop

    // The page file's text, handled in place of a fetched page. `cut`: it was longer than a
    // page may be and was cut, and the run ends with kPageFailed.
    void setPageFileText(std::string text, bool cut) {
        m_pageFileText = std::move(text);
        m_pageCut = cut;
    }

    // The run starts from the landing page of a search by a picture sent to the service: a
    // first page that `watch` (the engine's debug view) finds showing nothing of the picture
    // ends the run with kPageFailed.
    void setLandingWatch(LandingWatch* watch) { m_landing = watch; }

    // SIGPIPE's number, which Windows lacks: a failed write of progress ends the run as if
    // it had come.
    static constexpr int kPipeSignal = 13;

    // Ctrl-C, SIGTERM or SIGHUP, from any thread: the running downloads are abandoned (their
    // files removed) and the run ends with the signal's status, also during a page fetch. A
    // later request changes nothing.
    void requestInterrupt(int signal);

signals:
    void finished(int exitCode);

private:
    Q_INVOKABLE void interrupt();
    void startPage();
    void checkPageEnded();
    void end(int exitCode, const std::string& reason = {});
    void updateCounts();
    // What the run counts against --limit: pictures handed out, or addresses written.
    long long newAddresses() const;
    // What --limit counts: newAddresses(), or the pictures kept.
    long long limitCount() const;
    bool interruptRequested() const { return m_interruptSignal.load() != 0; }
    void folderProblem(const FolderProblem& problem);
    void listSaveFailed(const ListSaveFailure& failure);

    CliOptions m_options;
    Engine& m_engine;
    CliProgress& m_progress;
    int m_page = 0;
    int m_pagesRead = 0; // results pages fetched (or read from the page file) and handled
    bool m_inRoad = false;
    bool m_pageOpen = false;
    bool m_captcha = false;
    std::string m_pageFailure; // why the latest results page could not be fetched
    LandingWatch* m_landing = nullptr;
    bool m_pictureNotLoaded = false;
    bool m_ended = false;
    std::string m_pageFileText;
    bool m_pageCut = false;
    std::atomic<int> m_interruptSignal{0};
    std::vector<std::string> m_listsNotSaved; // the list files said not saved
    bool m_listNotRead = false;
    long long m_found = 0;
    long long m_foundOnPage = 0;
    long long m_newBeforePage = 0;
    long long m_failed = 0;   // pictures that no copy delivered
    long long m_fromCopy = 0; // pictures another copy delivered
    long long m_tooSmall = 0; // pictures whose header showed them below --min-size
    long long m_abandoned = 0;
    long long m_duplicates = 0; // whole pictures removed again: the folder held them
    long long m_replaced = 0;   // older near copies removed for a larger newcomer
};

} // namespace lovidar
