// One run of lovidar-cli: handles the results pages one after another on the engine (a page
// is done when its list is exhausted and every slot is idle), then reports and ends.
#pragma once

#include <QObject>

#include <atomic>

#include "app/cli_options.h"

namespace lovidar {

class CliProgress;
class Engine;
struct FolderProblem;
struct ListSaveFailure;

class CliRun : public QObject {
    Q_OBJECT
public:
    // Exit statuses besides 0.
    static constexpr int kNoSaveFolder = 2;
    static constexpr int kCaptcha = 3;
    static constexpr int kListNotSaved = 5;
    static constexpr int kUsage = 64;
    static constexpr int kInterrupted = 130;

    CliRun(CliOptions options, Engine& engine, CliProgress& progress);

    void start(); // the first page follows from the event loop

    // Ctrl-C, from any thread: the running downloads are abandoned and the run ends with
    // kInterrupted, also when it comes during a page fetch.
    void requestInterrupt();

signals:
    void finished(int exitCode);

private:
    Q_INVOKABLE void interrupt();
    void startPage();
    void checkPageEnded();
    void end(int exitCode);
    void updateCounts();
    void folderProblem(const FolderProblem& problem);
    void listSaveFailed(const ListSaveFailure& failure);

    CliOptions m_options;
    Engine& m_engine;
    CliProgress& m_progress;
    int m_page = 0;
    int m_pagesHandled = 0;
    bool m_inRoad = false;
    bool m_pageOpen = false;
    bool m_captcha = false;
    bool m_ended = false;
    bool m_listNotSaved = false;
    std::atomic<bool> m_interruptRequested{false};
    long long m_found = 0;
};

} // namespace lovidar
